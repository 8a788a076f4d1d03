// The default window icon: icon resource 32512 of the executable at the system's
// large-icon size, as straight RGBA; and back to an icon handle for a window.
#pragma once

#include <optional>

#include "config/icon.hpp"
#include "platform/windows/handles.hpp"

namespace cdm::win {

inline constexpr int app_icon_resource = 32512;

// SM_CXICON x SM_CYICON (a value of 0 or less counts as 32). Nothing when the
// resource is missing, that size cannot be loaded, or the conversion fails.
std::optional<config::RgbaImage> load_default_window_icon();

// The icon of one RGBA image; null when it cannot be made.
UniqueIcon icon_from_rgba(const config::RgbaImage& image);

}  // namespace cdm::win
