// The window icon on Linux: the 32 x 32 artwork embedded as PNG, decoded with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/icon.hpp"

namespace cdm::os {

// Decodes a PNG of any colour type and depth into 8-bit RGBA; nothing when the bytes
// are not a PNG libpng can read.
std::optional<base::RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The embedded icon at the requested size. A reported width or height of 0 or less
// means large_icon_size. The executable carries the icon at large_icon_size only, so
// any other size cannot be loaded and gives nothing, as does a decoding failure.
std::optional<base::RgbaImage> load_embedded_window_icon(int reported_width, int reported_height);

}  // namespace cdm::os
