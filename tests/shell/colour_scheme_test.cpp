// From what the desktop reports to the theme a window shows.
#include "shell/colour_scheme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cdm::shell {
namespace {

// Checks the two steps from a desktop's report to a window's theme. Three converters, for the
// portal's number, GNOME's string and the Windows app mode, each reduce their input to a
// ColourScheme, with no preference for what is absent or, in the first two, unknown. window_theme
// then combines that scheme with the window's own optional setting. The name() overloads only make
// failure messages readable.
const char* name(ColourScheme s) {
    switch (s) {
        case ColourScheme::no_preference: return "no preference";
        case ColourScheme::prefer_dark: return "prefer dark";
        case ColourScheme::prefer_light: return "prefer light";
    }
    // Reached only by a value outside the three enumerators. With no default case, compilers can
    // still warn when a new enumerator is not handled.
    return "?";
}

// Emptiness is tested first, since dereferencing an empty optional is undefined.
const char* name(std::optional<Theme> t) { return !t ? "unset" : *t == Theme::dark ? "dark" : "light"; }

TEST(ColourScheme, ThePortalsValues) {
    const struct {
        std::uint32_t value;
        ColourScheme expected;
    } cases[] = {
        {0, ColourScheme::no_preference},           {1, ColourScheme::prefer_dark}, {2, ColourScheme::prefer_light},
        {3, ColourScheme::no_preference},  // a value added later
        {0xffffffffu, ColourScheme::no_preference},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_scheme_from_portal(c.value), c.expected) << c.value << " gave " << name(c.expected);
}

TEST(ColourScheme, GnomesSetting) {
    const struct {
        // Compared as a whole, so a trailing space or a capital letter makes a different value and
        // yields no preference.
        std::string_view value;
        ColourScheme expected;
    } cases[] = {
        {"default", ColourScheme::no_preference},
        {"prefer-dark", ColourScheme::prefer_dark},
        {"prefer-light", ColourScheme::prefer_light},
        {"", ColourScheme::no_preference},
        {"dark", ColourScheme::no_preference},         // not one of the key's names
        {"Prefer-Dark", ColourScheme::no_preference},  // the names are exact
        {"prefer-dark ", ColourScheme::no_preference},
        {"'prefer-dark'", ColourScheme::no_preference},  // as gsettings prints it, quoted
    };
    for (const auto& c : cases) EXPECT_EQ(colour_scheme_from_gnome(c.value), c.expected) << '"' << c.value << '"';
}

TEST(ColourScheme, WindowsAppMode) {
    const struct {
        // Optional because absent and 0 differ: absent means no preference, 0 means dark.
        std::optional<std::uint32_t> apps_use_light_theme;
        ColourScheme expected;
    } cases[] = {
        {std::nullopt, ColourScheme::no_preference},  // never switched: the value is absent
        {0, ColourScheme::prefer_dark},
        {1, ColourScheme::prefer_light},
        {2, ColourScheme::prefer_light},  // any value but 0 is light
        {0xffffffffu, ColourScheme::prefer_light},
    };
    // The parentheses are needed, as << binds more tightly than ?:.
    for (const auto& c : cases)
        EXPECT_EQ(colour_scheme_from_windows(c.apps_use_light_theme), c.expected)
            << (c.apps_use_light_theme ? std::to_string(*c.apps_use_light_theme) : "absent");
}

TEST(ColourScheme, TheWindowsOwnSettingWinsOtherwiseOnlyPreferDarkIsDark) {
    // All nine pairs of three settings and three schemes. With the setting unset, only prefer_dark
    // gives dark; no preference falls to light.
    const struct {
        std::optional<Theme> setting;
        ColourScheme desktop;
        Theme expected;
    } cases[] = {
        {std::nullopt, ColourScheme::no_preference, Theme::light},
        {std::nullopt, ColourScheme::prefer_dark, Theme::dark},
        {std::nullopt, ColourScheme::prefer_light, Theme::light},
        {Theme::dark, ColourScheme::no_preference, Theme::dark},
        {Theme::dark, ColourScheme::prefer_light, Theme::dark},
        {Theme::dark, ColourScheme::prefer_dark, Theme::dark},
        {Theme::light, ColourScheme::prefer_dark, Theme::light},
        {Theme::light, ColourScheme::prefer_light, Theme::light},
        {Theme::light, ColourScheme::no_preference, Theme::light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_theme(c.setting, c.desktop), c.expected)
            << "setting " << name(c.setting) << ", desktop " << name(c.desktop);
}

}  // namespace
}  // namespace cdm::shell
