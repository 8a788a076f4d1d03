#include "shell/window_placement.hpp"

#include <gtest/gtest.h>

namespace cdm::shell {

void PrintTo(const Size& s, std::ostream* os) { *os << s.width << 'x' << s.height; }
void PrintTo(const Position& p, std::ostream* os) { *os << '(' << p.x << ", " << p.y << ')'; }

namespace {

TEST(WindowPlacement, InnerSizeIsLogicalTimesScaleRounded) {
    const struct {
        double scale;
        int w, h;
        Size expected;
    } cases[] = {
        {1.0, 1180, 760, {1180, 760}},
        {1.5, 1180, 760, {1770, 1140}},
        {1.25, 1180, 760, {1475, 950}},
        {1.75, 1180, 760, {2065, 1330}},
        {2.0, 1180, 760, {2360, 1520}},
        {1.5, 1, 3, {2, 5}},  // 1.5 and 4.5 round away from zero
        {1.2, 3, 7, {4, 8}},  // 3.6 and 8.4
    };
    for (const auto& c : cases)
        EXPECT_EQ(physical_inner_size(c.scale, c.w, c.h), c.expected) << c.scale << ' ' << c.w << 'x' << c.h;
}

TEST(WindowPlacement, CentresOnTheWorkArea) {
    const struct {
        const char* name;
        Rect work_area;
        double scale;
        int w, h;
        FrameExtents frame;
        Position expected;
    } cases[] = {
        {"scale 1, no frame", {0, 0, 1920, 1040}, 1.0, 1180, 760, {}, {370, 140}},
        // 1196 x 791: left+right and top only; (1040 - 791) / 2 = 124.5 truncates.
        {"scale 1, frame", {0, 0, 1920, 1040}, 1.0, 1180, 760, {8, 8, 31, 8}, {362, 124}},
        // Inner 1770 x 1140; physical (555, 210) is logical (370, 140).
        {"scale 1.5", {0, 0, 2880, 1560}, 1.5, 1180, 760, {}, {370, 140}},
        // 1794 x 1185; physical (543, 187) is logical (362, 124.67) -> (362, 125).
        {"scale 1.5, frame", {0, 0, 2880, 1560}, 1.5, 1180, 760, {12, 12, 45, 12}, {362, 125}},
        {"offset work area", {1920, 40, 1920, 1000}, 1.0, 1180, 760, {}, {2290, 160}},
        // Smaller than the window: a position left of and above the work area.
        {"small work area", {0, 0, 1024, 600}, 1.0, 1180, 760, {}, {-78, -80}},
        // -157 / 2 and -161 / 2 truncate towards zero (-78, -80), not down (-79, -81).
        {"small, odd differences", {0, 0, 1023, 599}, 1.0, 1180, 760, {}, {-78, -80}},
        // (1024 - 1770) / 2 = -373 -> -248.67 -> -249; (600 - 1140) / 2 = -270 -> -180.
        {"small, scale 1.5", {0, 0, 1024, 600}, 1.5, 1180, 760, {}, {-249, -180}},
        // Physical -3 and 3 at scale 2 are -1.5 and 1.5: halves round away from zero.
        {"half negative", {0, 0, 194, 200}, 2.0, 100, 100, {}, {-2, 0}},
        {"half positive", {0, 0, 206, 200}, 2.0, 100, 100, {}, {2, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(centre_window(c.work_area, c.scale, c.w, c.h, c.frame), c.expected) << c.name;
}

}  // namespace
}  // namespace cdm::shell
