/*
 * Converts logical lengths to physical pixels and centres a framed window on the work area. The
 * centring is done in physical pixels and divided by scale only at the end.
 */
#include "shell/window_placement.hpp"

#include <cmath>
#include <cstdint>

namespace cdm::shell {

Size physical_inner_size(double scale, int logical_width, int logical_height) {
    return {static_cast<int>(std::lround(logical_width * scale)),
            static_cast<int>(std::lround(logical_height * scale))};
}

Position centre_window(Rect work_area, double scale, int logical_width, int logical_height, FrameExtents frame) {
    const Size inner = physical_inner_size(scale, logical_width, logical_height);
    // 64-bit so that no sum of realistic extents can overflow.
    const std::int64_t width = std::int64_t{inner.width} + frame.left + frame.right;
    const std::int64_t height = std::int64_t{inner.height} + frame.top;
    // Integer division in C++ truncates towards zero.
    const std::int64_t x = work_area.x + (std::int64_t{work_area.width} - width) / 2;
    // For an area of 1920x1040 at 0,0, scale 1.5, 800x600 logical and a top frame of 45: y = (1040
    // - 945) / 2 = 47, returned as 31.
    const std::int64_t y = work_area.y + (std::int64_t{work_area.height} - height) / 2;
    return {static_cast<int>(std::lround(static_cast<double>(x) / scale)),
            static_cast<int>(std::lround(static_cast<double>(y) / scale))};
}

}  // namespace cdm::shell
