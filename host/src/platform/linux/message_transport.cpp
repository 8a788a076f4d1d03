#include "platform/linux/message_transport.hpp"

#include <cstring>
#include <utility>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/web_extension/call_message.hpp"
#include "transport/call_path.hpp"
#include "transport/wire_format.hpp"

namespace cdm::gtk {
namespace {

namespace message = call_message;

// The extension's file in the folder, and the folder's place beside the executable.
constexpr const char* extension_file = CDM_WEB_EXTENSION_FILE;
constexpr const char* folder_from_executable = CDM_WEB_EXTENSION_FOLDER;

// A received call message on its way through a worker: answered exactly once, on the
// UI thread, where its last reference is also dropped.
using PendingMessage = HeldOnce<WebKitUserMessage>;

// UI thread: the reply, with the answer's text or, for a dropped call, nothing.
void reply(const ObjectRef<WebKitUserMessage>& received, std::optional<std::string> answer) {
    if (!received) return;
    auto parameters = answer ? message::answer_parameters(std::move(*answer)) : message::OwnedVariant();
    webkit_user_message_send_reply(received.get(), webkit_user_message_new(message::answer_message, parameters.get()));
}

// The UI thread only reads the call off its message and hands it to the core's call
// path; the answer's text is made on the worker that answered.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* received, gpointer data) {
    const char* name = webkit_user_message_get_name(received);
    if (!name || std::strcmp(name, message::call_message) != 0) return FALSE;
    auto* spine = static_cast<spine::Spine*>(data);
    auto pending = std::make_shared<PendingMessage>(received);
    GVariant* parameters = webkit_user_message_get_parameters(received);
    // The key first, read in place: a call with a wrong key is dropped before its
    // payload is copied. The reply says so at once, so nothing stays open.
    const auto body = message::peek_body(parameters);
    const auto line = body ? transport::peek_call_line(*body) : std::nullopt;
    if (!spine->admits(line ? std::string_view(line->key) : std::string_view())) {
        reply(pending->take(), std::nullopt);
        return TRUE;
    }
    auto fields = message::read_call(parameters);
    if (!fields) {
        // Not a call of the extension's making: like a call without the key.
        fields.emplace();
    }
    bridge::CommandCall call = transport::call_from_request(std::move(fields->body), std::move(fields->origin));
    const auto outcome = spine->carry_call(
        std::move(call), [](const bridge::CommandAnswer& answer) { return transport::answer_message(answer); },
        [pending](std::string text) { reply(pending->take(), std::move(text)); });
    // A wrong key: never answered. The reply says so at once, so nothing stays open.
    if (outcome == bridge::DispatchResult::dropped) reply(pending->take(), std::nullopt);
    return TRUE;
}

}  // namespace

BridgeTransport bridge_transport_from_environment() {
    const char* chosen = g_getenv("CDM_BRIDGE_TRANSPORT");
    return chosen && std::strcmp(chosen, "scheme") == 0 ? BridgeTransport::scheme : BridgeTransport::messages;
}

std::optional<std::string> web_extension_folder() {
    const OwnedString executable(g_file_read_link("/proc/self/exe", nullptr));
    if (!executable) return std::nullopt;
    const OwnedString executable_folder(g_path_get_dirname(executable.get()));
    const OwnedString joined(g_build_filename(executable_folder.get(), folder_from_executable, nullptr));
    const OwnedString folder(g_canonicalize_filename(joined.get(), nullptr));
    const OwnedString module(g_build_filename(folder.get(), extension_file, nullptr));
    if (!g_file_test(module.get(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
    return std::string(folder.get());
}

void load_bridge_extension(WebKitWebContext* context, const std::string& folder) {
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(message::transport_property));
}

void carry_messages(WebKitWebView* view, spine::Spine& spine) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &spine);
}

}  // namespace cdm::gtk
