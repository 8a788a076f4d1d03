// The host's two URL schemes on a web context: the page scheme, which serves the
// embedded page, and the transport scheme, which carries bridge calls.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "startup.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::gtk {

// UI thread. Both handlers share the host core with the tasks they start and hand
// their replies back through `ui`, which must outlive the web context. The transport
// scheme is registered only when bridge calls travel over it.
void register_host_schemes(WebKitWebContext* context, std::shared_ptr<startup::HostCore> core, UiDispatcher& ui,
                           bool with_transport_scheme = true);

}  // namespace cdm::gtk
