// Completing a request of one of the host's URL schemes.
//
// The web view raises scheme requests on the UI thread and must only be touched
// there. Work on a request (serving the page, running a command) happens on the
// task pool; its reply comes back through reply_on_ui_thread(), which hands it to
// the shell's UI dispatcher, for the page server and the command transport alike.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "base/reply.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "transport/wire_format.hpp"

namespace cdm::gtk {

// A scheme request on its way through a worker. It is created on the UI thread and
// handed over exactly once; the request object itself is only referenced, never
// used, off the UI thread, and its last reference is dropped on the UI thread.
using PendingRequest = HeldOnce<WebKitURISchemeRequest>;

// UI thread: finishes the request with the reply now.
void finish_request(const ObjectRef<WebKitURISchemeRequest>& request, const base::Reply& reply);

}  // namespace cdm::gtk
