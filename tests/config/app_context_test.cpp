/*
 * Checks the application context against its sources: the page file named by CDM_PAGE_SOURCE, the
 * package constants and the icon's pixels. The fixture tests read one context, built before the
 * first of them and freed after the last, so they must leave it unchanged. The page colour test
 * needs no context and parses the page itself.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "test_support.hpp"

namespace cdm::config {
namespace {

class AppContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto built = build_app_context();
        // The assertion returns from this function on failure, so an error result is never
        // dereferenced and the pointer stays null.
        ASSERT_TRUE(built.has_value()) << built.error();
        context = new AppContext(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    static AppContext* context;
};
AppContext* AppContextTest::context = nullptr;

// The window's first frame shows the page's own colour: the colour the host knows is
// the one the page's body is painted with.
TEST(PageBackground, TheWindowsColourIsThePageBodys) {
    std::ifstream in(CDM_PAGE_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << CDM_PAGE_SOURCE;
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The match stays inside one rule because [^}]* cannot cross its closing brace. Being greedy,
    // it captures the last matching background in that rule. The final \b refuses eight-digit
    // colours.
    const std::regex body_rule(R"(\n\s*body\s*\{[^}]*background(?:-color)?:\s*#([0-9a-fA-F]{6})\b)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(page, found, body_rule)) << "no colour of the body in the page";
    const std::string hex = found[1];
    // With hex "1a2b3c", byte(1) reads "2b" and gives 43.
    const auto byte = [&](int i) { return static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16)); };
    EXPECT_EQ((std::array<std::uint8_t, 4>{byte(0), byte(1), byte(2), 0xff}), page_background_colour) << hex;
}

TEST_F(AppContextTest, PackageIdentity) {
    const PackageIdentity& p = context->package;
    EXPECT_EQ(p.name, "Brelvanth CDM Studio");
    EXPECT_EQ(p.version, (SemVer{1, 0, 0, "", ""}));
    EXPECT_EQ(p.authors, "");
    EXPECT_EQ(p.package_name, "brelvanth_cdm_studio");
    EXPECT_TRUE(p.description.starts_with("Brelvanth Document Intelligence & CDM Studio ("));
    EXPECT_TRUE(p.description.ends_with(")"));

    const auto bad = make_package_identity("1.0");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().find("`1.0`"), std::string::npos) << bad.error();
}

TEST_F(AppContextTest, EmbedsThePageTable) {
    ASSERT_EQ(context->assets.entries().size(), 1u);
    EXPECT_EQ(context->assets.lookup("/index.html"), test::read_file(CDM_PAGE_SOURCE));
}

TEST_F(AppContextTest, DefaultWindowIconIs32x32Rgba) {
    ASSERT_TRUE(context->default_window_icon.has_value());
    const base::RgbaImage& icon = *context->default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // Fatal, because the alpha reads below index this buffer unchecked: pixel (31, 31) reads
    // offset 4095, the last of 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    // The tile has rounded corners on a transparent ground, and an opaque middle.
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace cdm::config
