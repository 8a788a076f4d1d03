// The GTK side of the shell's page guard (shell/page_guard.hpp): keeps the window on
// the application's page whatever the user does to it. Things dragged in from other
// programs (files, folders, links, text) are refused by the window itself and never
// reach the web view, and a history step or a middle click never takes the view to
// another origin. Navigation started by the page itself (a link it follows, a
// script) is left alone.
#pragma once

#include <webkit2/webkit2.h>

#include "spine/spine.hpp"

namespace cdm::gtk {

// The spine decides; it outlives the view.
void install_page_guard(WebKitWebView* view, const spine::Spine& spine);

}  // namespace cdm::gtk
