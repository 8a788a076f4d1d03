// The default window icon: the application's artwork, embedded as PNG and decoded
// into straight (not premultiplied) RGBA, four bytes per pixel, rows top to bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cdm::config {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The standard large-icon size, used when the platform reports none.
inline constexpr int large_icon_size = 32;

// Decodes a PNG of any colour type and depth into 8-bit RGBA; nothing when the bytes
// are not a PNG libpng can read.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The embedded icon at the requested size. A reported width or height of 0 or less
// means large_icon_size. The executable carries the icon at large_icon_size only, so
// any other size cannot be loaded and gives nothing, as does a decoding failure.
std::optional<RgbaImage> load_default_window_icon(int reported_width, int reported_height);

}  // namespace cdm::config
