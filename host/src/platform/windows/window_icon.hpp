// The default window icon (an RGBA image of the AppContext) as an icon handle for a
// window's title bar and taskbar button.
#pragma once

#include "base/icon.hpp"
#include "platform/windows/handles.hpp"

namespace cdm::win {

// The icon of one RGBA image; null when it cannot be made.
UniqueIcon icon_from_rgba(const base::RgbaImage& image);

// The program's icon group at the system's small-icon size (SM_CXSMICON), for the title
// bar and the window's other small places; null when the program has none.
UniqueIcon small_program_icon();

}  // namespace cdm::win
