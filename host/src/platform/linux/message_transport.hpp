// Bridge calls over the web process's message path: the application's web-process
// extension (platform/linux/web_extension/) sends each call as a user message with the
// calling document's origin, and the host answers with the message's reply.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spine/spine.hpp"

namespace cdm::gtk {

// Which road bridge calls take: the web process's messages (the default), or requests
// of the transport scheme (CDM_BRIDGE_TRANSPORT=scheme).
enum class BridgeTransport { messages, scheme };

BridgeTransport bridge_transport_from_environment();

// The host's part of the bridge script (bridge_transport.js): the extension's function
// when the document has it, else requests of the transport scheme.
std::string_view bridge_transport_part();

// The application's private folder of web-process extensions: a fixed path beside the
// running executable (as the kernel names it), where the build tree and the installed
// package both put it. The engine loads every shared object there into the web process,
// so the folder is used only when it can be trusted: a folder (not a link) owned by root
// or the user running the app and writable by neither group nor others, holding the
// extension as a regular file (not a link) of the same owners and modes, and no other
// shared object. The error says why it is not used.
std::expected<std::string, std::string> web_extension_folder();

// UI thread, before the context starts a web process: loads the extension from that
// folder into each web process and tells it what to install. The record lives with the
// context.
struct BridgeExtension;
BridgeExtension* load_bridge_extension(WebKitWebContext* context, const std::string& folder);

// UI thread, before anything else watches the view's web process: a web process that
// crashes before it ever took a page in is taken for one the extension broke as it
// loaded; the page is then loaded again (by the recovery) in a web process without the
// extension, whose calls go over the transport scheme. Nothing when `extension` is null.
void guard_bridge_extension(WebKitWebView* view, BridgeExtension* extension);

// UI thread: answers the bridge calls that the view's page sends, through the spine,
// which outlives the view.
void carry_messages(WebKitWebView* view, spine::Spine& spine);

}  // namespace cdm::gtk
