// The host's two URL schemes on a web context: the page scheme, which serves the
// embedded page, and the transport scheme, which carries bridge calls.
#pragma once

#include <webkit2/webkit2.h>

#include "spine/spine.hpp"

namespace cdm::gtk {

// UI thread. Both handlers hand their work to the spine, which must outlive the web
// context. The transport scheme carries the calls of a document without the
// extension's function.
void register_host_schemes(WebKitWebContext* context, spine::Spine& spine);

}  // namespace cdm::gtk
