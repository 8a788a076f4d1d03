// The default window icon (an RGBA image of the AppContext) as an icon handle for a
// window's title bar and taskbar button.
#pragma once

#include "base/icon.hpp"
#include "platform/windows/handles.hpp"

namespace cdm::win {

// The icon of one RGBA image; null when it cannot be made.
UniqueIcon icon_from_rgba(const base::RgbaImage& image);

}  // namespace cdm::win
