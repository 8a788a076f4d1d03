// The bridge's transport inside the web process: every document of the window's page
// gets a function that sends a bridge call to the window's process as a user message
// and hands the reply to the page (see call_message.hpp). The calling document's
// origin goes with each call, as the web process knows it; the page cannot set it.
//
// WebKit loads this module from the application's private folder, which the host
// names; the host also passes the name of the window property to install.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/web_extension/call_message.hpp"

namespace {

using cdm::gtk::ObjectRef;
using cdm::gtk::OwnedError;
namespace message = cdm::gtk::call_message;

// What the process keeps: the extension (it lives as long as the process) and the
// name of the property it installs.
struct Extension {
    WebKitWebExtension* extension = nullptr;
    std::string property;
};

Extension& state() {
    static Extension extension;
    return extension;
}

// What one document's function knows: its page and the document's origin.
struct Document {
    guint64 page_id = 0;
    std::string origin;
};

void release_document(gpointer data) { delete static_cast<Document*>(data); }

void run_answer(JSCValue* on_answer, GBytes* answer) {
    JSCContext* context = jsc_value_get_context(on_answer);
    auto argument = ObjectRef<JSCValue>::adopt(answer ? jsc_value_new_string_from_bytes(context, answer)
                                                      : jsc_value_new_null(context));
    auto result =
        ObjectRef<JSCValue>::adopt(jsc_value_function_call(on_answer, JSC_TYPE_VALUE, argument.get(), G_TYPE_NONE));
    // A callback that throws leaves the exception to this call alone.
    jsc_context_clear_exception(context);
}

// `data` is the page's answer callback, held for the call.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    const auto on_answer = ObjectRef<JSCValue>::adopt(static_cast<JSCValue*>(data));
    OwnedError error;
    GError* raw_error = nullptr;
    auto reply = ObjectRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
    error.reset(raw_error);
    // No reply (the view is gone, the message was not taken) counts as a dropped call.
    const auto answer =
        reply ? message::read_answer(webkit_user_message_get_parameters(reply.get())) : message::OwnedBytes();
    if (jsc_value_is_function(on_answer.get())) run_answer(on_answer.get(), answer.get());
}

// transport(body, onAnswer) as the page calls it.
void send_call(JSCValue* body, JSCValue* on_answer, gpointer data) {
    const auto& document = *static_cast<const Document*>(data);
    JSCContext* context = jsc_context_get_current();
    auto bytes = message::body_bytes(body);
    if (!bytes) {
        jsc_context_throw_with_name(context, "TypeError", "a bridge call is a string or a byte array");
        return;
    }
    WebKitWebPage* page = webkit_web_extension_get_page(state().extension, document.page_id);
    if (!page) return;  // the page is closing: no answer will come
    auto parameters = message::call_parameters(document.origin, bytes.get());
    auto call = ObjectRef<WebKitUserMessage>::adopt(
        WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(message::call_message, parameters.get()))));
    webkit_web_page_send_message_to_view(page, call.get(), nullptr, on_reply, g_object_ref(on_answer));
}

// A new document's window in a frame of the page: install its function, which knows
// the document's origin as the engine set it, before any script of the document runs.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    auto context = ObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    auto* document = new Document{webkit_web_page_get_id(page), message::document_origin(context.get())};
    auto function = ObjectRef<JSCValue>::adopt(jsc_value_new_function(context.get(), nullptr, G_CALLBACK(send_call),
                                                                      document, release_document, G_TYPE_NONE, 2,
                                                                      JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    auto global = ObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    // Hidden, read-only and fixed: the page can neither list nor replace it.
    jsc_value_object_define_property_data(global.get(), state().property.c_str(), JSCValuePropertyFlags{},
                                          function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
    Extension& self = state();
    self.extension = extension;
    self.property = g_variant_get_string(data, nullptr);
    if (self.property.empty()) return;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
