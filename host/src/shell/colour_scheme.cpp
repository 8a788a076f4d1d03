/*
 * Maps each desktop's own encoding of the light or dark preference to one ColourScheme, from which
 * window_theme picks the Theme unless the window has its own setting.
 */
#include "shell/colour_scheme.hpp"

namespace cdm::shell {

ColourScheme colour_scheme_from_portal(std::uint32_t value) {
    switch (value) {
        case 1: return ColourScheme::prefer_dark;
        case 2: return ColourScheme::prefer_light;
        default: return ColourScheme::no_preference;
    }
}

ColourScheme colour_scheme_from_gnome(std::string_view value) {
    if (value == "prefer-dark") return ColourScheme::prefer_dark;
    if (value == "prefer-light") return ColourScheme::prefer_light;
    return ColourScheme::no_preference;
}

ColourScheme colour_scheme_from_windows(std::optional<std::uint32_t> apps_use_light_theme) {
    if (!apps_use_light_theme) return ColourScheme::no_preference;
    // The value is a flag for light, so 1 means prefer_light here but prefer_dark in the portal's
    // numbering.
    return *apps_use_light_theme == 0 ? ColourScheme::prefer_dark : ColourScheme::prefer_light;
}

Theme window_theme(std::optional<Theme> setting, ColourScheme desktop) {
    if (setting) return *setting;
    return desktop == ColourScheme::prefer_dark ? Theme::dark : Theme::light;
}

}  // namespace cdm::shell
