// The floor the studio is measured against: a bare GTK 3 + WebKitGTK window, no
// application code. It serves the same page (embedded uncompressed, answered at once
// on the UI thread) from the custom scheme "bare://localhost/" and echoes every POST
// to "bare-ipc://localhost/<anything>": the body is read asynchronously on the UI
// thread and sent back with status 200, a content type and
// Access-Control-Allow-Origin. Same window size as the studio: 1180 x 760, centred.
//
// `--automation` allows WebKit automation (WebDriver), as the studio's automation
// build does; without it the program takes no arguments.
//
// Built as cdm-bare-echo (BARE_ECHO_EXTENSION_DIR defined), it also loads the web-process
// extension of that folder (echo_extension.cpp) and sends every "bare-echo" message from
// the page straight back from the UI thread: the engine's own round trip, the floor a
// bridge call over user messages is measured against.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <initializer_list>

#include "bare_page.h"

namespace {

constexpr const char* kPageScheme = "bare";
constexpr const char* kIpcScheme = "bare-ipc";
constexpr const char* kOrigin = "bare://localhost";
constexpr const char* kStartUrl = "bare://localhost/";

WebKitWebView* g_view = nullptr;

void finish(WebKitURISchemeRequest* request, GBytes* body, const char* type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
    GBytes* body = g_bytes_new_static(kPage, kPageSize);
    finish(request, body, "text/html");
    g_bytes_unref(body);
}

struct Echo {
    WebKitURISchemeRequest* request;
    GOutputStream* sink;
};

void echo_spliced(GObject* source, GAsyncResult* result, gpointer data) {
    auto* echo = static_cast<Echo*>(data);
    GError* error = nullptr;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
    if (error) {
        webkit_uri_scheme_request_finish_error(echo->request, error);
        g_error_free(error);
    } else {
        GBytes* body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(echo->sink));
        finish(echo->request, body, "application/octet-stream");
        g_bytes_unref(body);
    }
    g_object_unref(echo->sink);
    g_object_unref(echo->request);
    delete echo;
}

gboolean echo_empty(gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    GBytes* body = g_bytes_new_static("", 0);
    finish(request, body, "application/octet-stream");
    g_bytes_unref(body);
    g_object_unref(request);
    return G_SOURCE_REMOVE;
}

// Answered asynchronously, on the UI thread, once the request body has been read.
void serve_echo(WebKitURISchemeRequest* request, gpointer) {
    g_object_ref(request);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
        g_idle_add(echo_empty, request);
        return;
    }
    auto* echo = new Echo{request, g_memory_output_stream_new_resizable()};
    g_output_stream_splice_async(echo->sink, body,
                                 static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                 G_PRIORITY_DEFAULT, nullptr, echo_spliced, echo);
    g_object_unref(body);
}

#ifdef BARE_ECHO_EXTENSION_DIR
gboolean echo_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), "bare-echo") != 0) return FALSE;
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new("bare-echo", webkit_user_message_get_parameters(message)));
    return TRUE;
}

void load_echo_extension(WebKitWebContext* context, gpointer) {
    webkit_web_context_set_web_extensions_directory(context, BARE_ECHO_EXTENSION_DIR);
}
#endif

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) { return g_view; }

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, kIpcScheme, serve_echo, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {kPageScheme, kIpcScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
#ifdef BARE_ECHO_EXTENSION_DIR
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(load_echo_extension), nullptr);
#endif
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    g_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
#ifdef BARE_ECHO_EXTENSION_DIR
    g_signal_connect(g_view, "user-message-received", G_CALLBACK(echo_message), nullptr);
#endif
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    webkit_web_view_load_uri(g_view, kStartUrl);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
