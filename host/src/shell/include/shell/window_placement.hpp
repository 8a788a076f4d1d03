// Placement of a centred window, computed once when it is created.
//
// Pure arithmetic so that it can be tested without a display: the shell asks the
// platform for the primary monitor's work area, scale factor and the frame
// extents of a decorated window, and passes zero extents when the platform does
// not tell them.
#pragma once

namespace cdm::shell {

struct Rect {  // physical pixels
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position&) const = default;
};

struct FrameExtents {  // physical pixels the decorations add on each side
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The client area in physical pixels: each logical length times scale, rounded to
// the nearest integer (halves away from zero).
Size physical_inner_size(double scale, int logical_width, int logical_height);

// The window's initial position in logical pixels, centred on work_area (physical
// pixels) by this rule:
//   width  = inner width + frame.left + frame.right
//   height = inner height + frame.top           (the bottom border is not counted)
//   x = work_area.x + (work_area.width  - width)  / 2
//   y = work_area.y + (work_area.height - height) / 2
// each division truncating towards zero, so a work area smaller than the window
// gives a position left of or above it; the window is never shrunk. The physical
// position is then divided by scale and rounded to the nearest integer (halves away
// from zero). scale must be greater than zero.
Position centre_window(Rect work_area, double scale, int logical_width, int logical_height, FrameExtents frame);

}  // namespace cdm::shell
