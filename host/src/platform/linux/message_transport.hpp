// Bridge calls over the web process's message path: the application's web-process
// extension (platform/linux/web_extension/) sends each call as a user message with the
// calling document's origin, and the host answers with the message's reply.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "spine/spine.hpp"

namespace cdm::gtk {

// Which road bridge calls take: the web process's messages (the default), or requests
// of the transport scheme (CDM_BRIDGE_TRANSPORT=scheme).
enum class BridgeTransport { messages, scheme };

BridgeTransport bridge_transport_from_environment();

// The application's private folder of web-process extensions: a fixed path beside the
// running executable (as the kernel names it, links resolved), where the build tree
// and the installed package both put it. Nothing when it holds no extension of ours.
std::optional<std::string> web_extension_folder();

// UI thread, before the context starts a web process: loads the extension from that
// folder and tells it what to install.
void load_bridge_extension(WebKitWebContext* context, const std::string& folder);

// UI thread: answers the bridge calls that the view's page sends, through the spine,
// which outlives the view.
void carry_messages(WebKitWebView* view, spine::Spine& spine);

}  // namespace cdm::gtk
