// Light or dark: what the desktop prefers and what a window shows.
//
// The shells read the desktop's preference in their own way (the settings portal or
// GNOME's settings on Linux, the app mode in the registry on Windows); the decision from what they read is made here,
// without any platform call, so that it can be tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cdm::shell {

enum class Theme { light, dark };

enum class ColourScheme { no_preference, prefer_dark, prefer_light };

// The settings portal's ("org.freedesktop.appearance", "color-scheme"): 0 no
// preference, 1 prefer dark, 2 prefer light. A value it may add later means no
// preference, as the portal asks of its readers.
ColourScheme colour_scheme_from_portal(std::uint32_t value);

// GNOME's org.gnome.desktop.interface color-scheme: 'default', 'prefer-dark' or
// 'prefer-light'; any other text means no preference.
ColourScheme colour_scheme_from_gnome(std::string_view value);

// Windows' app mode: the DWORD AppsUseLightTheme under the user's Personalize key; 0
// prefers dark, any other value light; absent (or not a DWORD), no preference.
ColourScheme colour_scheme_from_windows(std::optional<std::uint32_t> apps_use_light_theme);

// The theme a window shows: its own setting when it has one, otherwise the desktop's
// preference, dark only when the desktop prefers dark (no preference is light, as
// the toolkits' defaults are).
Theme window_theme(std::optional<Theme> setting, ColourScheme desktop);

}  // namespace cdm::shell
