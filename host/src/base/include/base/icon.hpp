// The default window icon as the host hands it to a window: straight (not
// premultiplied) RGBA, four bytes per pixel, rows top to bottom. Each platform loads
// it its own way (os/window_icon.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cdm::base {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The standard large-icon size, used when the platform reports none.
inline constexpr int large_icon_size = 32;

}  // namespace cdm::base
