// GTK's dark-variant preference as the window's theme sets it: a set theme wins over
// the desktop's preference, an unset one follows it while the follower lives. The
// desktop here has no session bus (nothing answers at the address given), so GNOME's
// setting is what the follower reads, from GSettings' in-memory back end, which the
// test changes as a user would. Runs under its own Xvfb (see CMakeLists.txt).
#include "platform/linux/desktop_appearance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace cdm::gtk {
namespace {

bool prefers_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// Runs the main context until prefers_dark() is `dark` or a second has passed; then
// a little longer, so that a late change would still show.
bool settles_at(bool dark) {
    const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (prefers_dark() != dark && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    const gint64 after = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
    while (g_get_monotonic_time() < after) g_main_context_iteration(nullptr, FALSE);
    return prefers_dark() == dark;
}

class DesktopAppearanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before GIO makes its default back end or looks for a bus.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        const std::string nowhere = std::string("unix:path=") + g_get_tmp_dir() + "/cdm-no-bus-here/socket";
        g_setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), TRUE);
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
    }

    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
        GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                                  "org.gnome.desktop.interface", TRUE);
        ASSERT_NE(schema, nullptr) << "GNOME's desktop schema (gsettings-desktop-schemas) is not installed";
        g_settings_schema_unref(schema);
        gnome_ = g_settings_new("org.gnome.desktop.interface");
    }
    void TearDown() override {
        if (gnome_) g_object_unref(gnome_);
    }

    void desktop_prefers(const char* value) { g_settings_set_string(gnome_, "color-scheme", value); }

    GSettings* gnome_ = nullptr;
};

TEST_F(DesktopAppearanceTest, ASetThemeWinsAnUnsetOneFollowsTheDesktop) {
    const struct {
        std::optional<shell::Theme> theme;
        const char* desktop;
        bool dark;
    } cases[] = {
        {std::nullopt, "prefer-dark", true},        {std::nullopt, "prefer-light", false},
        {std::nullopt, "default", false},           {shell::Theme::light, "prefer-dark", false},
        {shell::Theme::dark, "prefer-light", true}, {shell::Theme::dark, "default", true},
    };
    for (const auto& c : cases) {
        const char* name = !c.theme ? "unset" : *c.theme == shell::Theme::dark ? "dark" : "light";
        // Start from the opposite of what is expected.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", !c.dark, nullptr);
        desktop_prefers(c.desktop);
        DesktopAppearancePtr follower = apply_theme(c.theme);
        EXPECT_EQ(follower != nullptr, !c.theme.has_value()) << "a follower only for an unset theme";
        EXPECT_TRUE(settles_at(c.dark)) << "theme " << name << ", desktop " << c.desktop;
    }
}

TEST_F(DesktopAppearanceTest, FollowsChangesWhileItLivesAndNotAfter) {
    desktop_prefers("prefer-light");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    DesktopAppearancePtr follower = apply_theme(std::nullopt);
    ASSERT_TRUE(settles_at(false));
    for (const char* value : {"prefer-dark", "prefer-light", "prefer-dark", "default"}) {
        desktop_prefers(value);
        EXPECT_TRUE(settles_at(std::string(value) == "prefer-dark")) << value;
    }
    follower.reset();
    desktop_prefers("prefer-dark");
    EXPECT_TRUE(settles_at(false)) << "a change after the follower has gone";
}

}  // namespace
}  // namespace cdm::gtk
