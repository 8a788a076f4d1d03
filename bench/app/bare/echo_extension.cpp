// The web-process half of the engine's own round trip (cdm-bare-echo): every document
// gets window.__bareEcho(body, onAnswer). The body (a string, or a typed array's bytes)
// goes to the window's process as one user message; the reply, the same parameters
// sent back from the UI thread, goes to onAnswer as a string or a Uint8Array. No
// worker, no JSON, no checks: the least a page-to-host call can cost in this engine.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* kMessage = "bare-echo";

WebKitWebExtension* g_extension = nullptr;

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* on_answer = static_cast<JSCValue*>(data);
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    JSCContext* context = jsc_value_get_context(on_answer);
    GVariant* echoed = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    JSCValue* answer = nullptr;
    if (echoed && g_variant_is_of_type(echoed, G_VARIANT_TYPE_STRING)) {
        answer = jsc_value_new_string(context, g_variant_get_string(echoed, nullptr));
    } else if (echoed && g_variant_is_of_type(echoed, G_VARIANT_TYPE_BYTESTRING)) {
        // Copied into memory of the engine's own: it takes no outside buffer.
        gsize size = 0;
        gconstpointer bytes = g_variant_get_fixed_array(echoed, &size, 1);
        answer = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
        if (size) std::memcpy(jsc_value_typed_array_get_data(answer, nullptr), bytes, size);
    } else {
        answer = jsc_value_new_null(context);
    }
    JSCValue* ignored = jsc_value_function_call(on_answer, JSC_TYPE_VALUE, answer, G_TYPE_NONE);
    jsc_context_clear_exception(context);
    g_object_unref(ignored);
    g_object_unref(answer);
    g_object_unref(on_answer);
    if (reply) g_object_unref(reply);
}

void send_echo(JSCValue* body, JSCValue* on_answer, gpointer page_id) {
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
    if (!page) return;
    GVariant* parameters = nullptr;
    if (jsc_value_is_string(body)) {
        parameters = g_variant_new_take_string(jsc_value_to_string(body));
    } else if (jsc_value_is_typed_array(body)) {
        gsize size = jsc_value_typed_array_get_size(body);
        GBytes* bytes = g_bytes_new(jsc_value_typed_array_get_data(body, nullptr), size);
        parameters = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
        g_bytes_unref(bytes);
    } else {
        return;
    }
    WebKitUserMessage* message = webkit_user_message_new(kMessage, parameters);
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, g_object_ref(on_answer));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "__bareEcho", G_CALLBACK(send_echo),
                                                GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 2,
                                                JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    jsc_context_set_value(context, "__bareEcho", function);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_extension = extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
