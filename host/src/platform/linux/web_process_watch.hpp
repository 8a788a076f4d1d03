// Watches the web view's process for the spine: a process that ended (killed, crashed,
// out of memory; not at the host's own request) and one that stops or starts
// answering again. What follows is the spine's (spine/spine.hpp).
#pragma once

#include <webkit2/webkit2.h>

#include "spine/spine.hpp"

namespace cdm::gtk {

void install_web_process_watch(WebKitWebView* view, spine::Spine& spine);

}  // namespace cdm::gtk
