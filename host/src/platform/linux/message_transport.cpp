#include "platform/linux/message_transport.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/web_extension/call_message.hpp"
#include "transport/call_path.hpp"
#include "transport/wire_format.hpp"

// The host's part of the bridge script, as the build embeds it (bridge_transport.js).
namespace cdm::embedded {
extern const std::uint8_t bridge_transport_js[];
extern const std::size_t bridge_transport_js_size;
}  // namespace cdm::embedded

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
// path; the answer's text is made on the worker that answered. The payload is not
// copied: the call views it in the message's parameters, which it holds until the
// worker has decoded it. That reference is dropped on the worker before the answer is
// handed back, so the message, which holds the parameters too, is let go of last, here.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* received, gpointer data) {
    const char* name = webkit_user_message_get_name(received);
    if (!name || std::strcmp(name, message::call_message) != 0) return FALSE;
    auto* spine = static_cast<spine::Spine*>(data);
    auto pending = std::make_shared<PendingMessage>(received);
    GVariant* parameters = webkit_user_message_get_parameters(received);
    // The key first, read in place: a call with a wrong key is dropped before anything
    // else is read. The reply says so at once, so nothing stays open.
    const auto fields = message::peek_call(parameters);
    const auto line = fields ? transport::peek_call_line(fields->body) : std::nullopt;
    if (!fields || !spine->admits(line ? std::string_view(line->key) : std::string_view())) {
        reply(pending->take(), std::nullopt);
        return TRUE;
    }
    std::shared_ptr<const void> keep(g_variant_ref(parameters), [](const void* held) {
        g_variant_unref(static_cast<GVariant*>(const_cast<void*>(held)));
    });
    bridge::CommandCall call = transport::call_from_request(fields->body, std::move(keep), std::string(fields->origin));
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

std::string_view bridge_transport_part() {
    return {reinterpret_cast<const char*>(embedded::bridge_transport_js), embedded::bridge_transport_js_size};
}

std::expected<std::string, std::string> web_extension_folder() {
    const OwnedString executable(g_file_read_link("/proc/self/exe", nullptr));
    if (!executable) return std::unexpected("the program's own path is unknown");
    const OwnedString executable_folder(g_path_get_dirname(executable.get()));
    const OwnedString joined(g_build_filename(executable_folder.get(), folder_from_executable, nullptr));
    const OwnedString folder(g_canonicalize_filename(joined.get(), nullptr));
    const std::string where = std::string("the bridge's web-process extension folder ") + folder.get();
    // Owned by root or by the user running the app, writable by nobody else.
    const auto trusted = [](const struct stat& st) {
        return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    struct stat st {};
    if (lstat(folder.get(), &st) != 0) return std::unexpected(where + " is missing");
    if (!S_ISDIR(st.st_mode)) return std::unexpected(where + " is not a folder");
    if (!trusted(st)) return std::unexpected(where + " can be changed by other users");
    const OwnedString module(g_build_filename(folder.get(), extension_file, nullptr));
    if (lstat(module.get(), &st) != 0) return std::unexpected(where + " has no " + extension_file);
    if (!S_ISREG(st.st_mode)) return std::unexpected(where + ": " + extension_file + " is not a regular file");
    if (!trusted(st)) return std::unexpected(where + ": " + extension_file + " can be changed by other users");
    // The engine loads every shared object of the folder: ours must be the only one.
    GDir* dir = g_dir_open(folder.get(), 0, nullptr);
    if (!dir) return std::unexpected(where + " cannot be read");
    bool others = false;
    for (const char* name = g_dir_read_name(dir); name; name = g_dir_read_name(dir))
        if (g_str_has_suffix(name, ".so") && std::strcmp(name, extension_file) != 0) others = true;
    g_dir_close(dir);
    if (others) return std::unexpected(where + " holds other shared objects");
    return std::string(folder.get());
}

// The extension in use, for as long as the web context lives.
struct BridgeExtension {
    std::string folder;
    bool enabled = true;
    bool page_committed = false;  // by the current web process
};

namespace {

// Each new web process gets the extension while it is enabled, none after it failed.
void on_initialize_extensions(WebKitWebContext* context, gpointer data) {
    const auto* extension = static_cast<const BridgeExtension*>(data);
    webkit_web_context_set_web_extensions_directory(context, extension->enabled ? extension->folder.c_str() : "");
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(message::transport_property));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<BridgeExtension*>(data)->page_committed = true;
}

// A web process that ends by a crash before it ever took a page in (the extension is
// loaded as the process starts, before any page) is taken for one the extension broke
// as it loaded: the next one starts without it.
void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* extension = static_cast<BridgeExtension*>(data);
    const bool at_load = !extension->page_committed;
    extension->page_committed = false;
    if (reason != WEBKIT_WEB_PROCESS_CRASHED || !at_load || !extension->enabled) return;
    extension->enabled = false;
    g_printerr(
        "the bridge's web-process extension ended the web process as it loaded; bridge calls use the "
        "transport scheme\n");
}

}  // namespace

BridgeExtension* load_bridge_extension(WebKitWebContext* context, const std::string& folder) {
    auto* extension = new BridgeExtension{folder};
    g_object_set_data_full(G_OBJECT(context), "cdm-bridge-extension", extension,
                           [](gpointer p) { delete static_cast<BridgeExtension*>(p); });
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_extensions), extension);
    return extension;
}

void guard_bridge_extension(WebKitWebView* view, BridgeExtension* extension) {
    if (!extension) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), extension);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), extension);
}

void carry_messages(WebKitWebView* view, spine::Spine& spine) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &spine);
}

}  // namespace cdm::gtk
