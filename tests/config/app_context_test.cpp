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

TEST_F(AppContextTest, HostConfigHoldsTheCompiledInValues) {
    const HostConfig& c = context->config;
    EXPECT_EQ(c.product_name, "Brelvanth CDM Studio");
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.identifier, "com.taverlund.cdm.studio");
    EXPECT_EQ(c.page_source_folder, "../ui");
    EXPECT_FALSE(c.dev_server_url.has_value());
    EXPECT_TRUE(c.inject_global_bridge);
    EXPECT_FALSE(c.content_security_policy.has_value());
    EXPECT_FALSE(c.freeze_prototype);
    EXPECT_EQ(c.packaging_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(c.webview_install_mode.kind, WebViewInstallMode::Kind::download_bootstrapper);
    EXPECT_TRUE(c.webview_install_mode.silent);

    ASSERT_EQ(c.windows.size(), 1u);
    const WindowSettings& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Brelvanth CDM & Document Intelligence Studio");
    EXPECT_EQ(w.width, 1180);
    EXPECT_EQ(w.height, 760);
    EXPECT_TRUE(w.centred);
    EXPECT_TRUE(w.create_at_start);
    EXPECT_EQ(w.page_path, "index.html");
    EXPECT_FALSE(w.position.has_value());
    EXPECT_FALSE(w.min_width || w.min_height || w.max_width || w.max_height);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_FALSE(w.fullscreen || w.maximized);
    EXPECT_TRUE(w.visible && w.focused && w.focusable && w.decorations && w.shadow);
    EXPECT_FALSE(w.transparent || w.always_on_top || w.always_on_bottom || w.skip_taskbar || w.content_protected);
    EXPECT_FALSE(w.theme.has_value());
    EXPECT_EQ(w.background_colour, page_background_colour);
    EXPECT_TRUE(w.drag_and_drop);
    EXPECT_FALSE(w.zoom_keys);
    EXPECT_FALSE(w.private_browsing);
    EXPECT_FALSE(w.data_folder || w.user_agent || w.proxy_url || w.additional_runtime_switches);
    EXPECT_FALSE(w.https_origin || w.scripts_disabled || w.browser_extensions);
    EXPECT_FALSE(w.devtools.has_value());
    EXPECT_FALSE(w.background_throttling.has_value());
}

// The window's first frame shows the page's own colour: the colour the host knows is
// the one the page's body is painted with.
TEST(PageBackground, TheWindowsColourIsThePageBodys) {
    std::ifstream in(CDM_PAGE_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << CDM_PAGE_SOURCE;
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex body_rule(R"(\n\s*body\s*\{[^}]*background(?:-color)?:\s*#([0-9a-fA-F]{6})\b)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(page, found, body_rule)) << "no colour of the body in the page";
    const std::string hex = found[1];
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
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    // The tile has rounded corners on a transparent ground, and an opaque middle.
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace cdm::config
