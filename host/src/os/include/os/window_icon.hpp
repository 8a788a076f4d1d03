// The default window icon, loaded while the AppContext is built: the application's
// artwork at the system's large-icon size (32 x 32 where the system reports none).
// Any failure leaves the context without an icon.
#pragma once

#include <optional>

#include "base/icon.hpp"

namespace cdm::os {

std::optional<base::RgbaImage> load_default_window_icon();

}  // namespace cdm::os
