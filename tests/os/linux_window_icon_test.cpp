// The window icon on Linux: the embedded PNG, decoded at the large-icon size only.
#include "os/linux/png_icon.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace cdm::os {
namespace {

namespace test = config::test;

TEST(DefaultWindowIcon, ReportedSizeZeroOrLessMeans32) {
    // Each side is read on its own: {0, 32} loads because the 0 counts as 32, while {0, 48} is
    // refused because its second side still asks for 48. Sizes above and below 32 fail alike, so
    // no other size is scaled to fit.
    const struct {
        int w, h;
        bool loads;
    } cases[] = {{0, 0, true},    {-1, -7, true},  {32, 32, true}, {0, 32, true},
                 {48, 48, false}, {16, 16, false}, {0, 48, false}};
    for (const auto& c : cases) {
        const auto icon = load_embedded_window_icon(c.w, c.h);
        EXPECT_EQ(icon.has_value(), c.loads) << c.w << 'x' << c.h;
        if (icon) {
            // Four bytes a pixel with no row padding: 32 * 32 * 4 = 4096.
            EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
        }
    }
}

TEST(DecodePng, ReadsThePackagingIconsAndRefusesOtherBytes) {
    const struct {
        const char* file;
        int size;
    } icons[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const auto& i : icons) {
        const auto bytes = test::read_file(std::string(CDM_ICON_DIR) + "/" + i.file);
        const auto image = decode_png_rgba(bytes);
        ASSERT_TRUE(image.has_value()) << i.file;
        EXPECT_EQ(image->width, i.size);
        EXPECT_EQ(image->height, i.size);
        EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(i.size * i.size * 4));
    }
    const auto png = test::read_file(std::string(CDM_ICON_DIR) + "/32x32.png");
    // Half a file still begins with the PNG signature, so refusing it takes more than a look at
    // the first bytes; the text input lacks that signature and the empty one has nothing to read.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    EXPECT_FALSE(decode_png_rgba(truncated).has_value());
    EXPECT_FALSE(decode_png_rgba(test::bytes_of("not a png")).has_value());
    EXPECT_FALSE(decode_png_rgba({}).has_value());
}

}  // namespace
}  // namespace cdm::os
