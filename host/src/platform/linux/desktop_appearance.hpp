// Light or dark in GTK: the window's own theme, or the desktop's colour-scheme
// preference, followed as the user changes it.
//
// The preference comes from the settings portal (org.freedesktop.portal.Settings on the
// session bus), or, when there is no portal, from GNOME's settings
// (org.gnome.desktop.interface color-scheme) if their schema is installed; with
// neither, GTK keeps its default, light. It becomes GTK's
// "gtk-application-prefer-dark-theme", from which GTK picks its theme's dark variant
// and WebKit its `prefers-color-scheme`. Every D-Bus call is asynchronous: nothing waits
// on the UI thread, and a missing bus or portal only leaves the default.
#pragma once

#include <memory>
#include <optional>

#include "config/app_context.hpp"

namespace cdm::gtk {

class DesktopAppearance;
struct DesktopAppearanceDeleter {
    void operator()(DesktopAppearance* appearance) const;
};
using DesktopAppearancePtr = std::unique_ptr<DesktopAppearance, DesktopAppearanceDeleter>;

// UI thread, after GTK is initialised. A set theme is applied at once and for good
// (nothing is returned); an unset one starts following the desktop, for as long as
// the returned object lives.
DesktopAppearancePtr apply_theme(std::optional<shell::Theme> theme);

}  // namespace cdm::gtk
