// Measurement probe, loaded with LD_PRELOAD into the studio and into the bare
// baseline alike, so that both are timed and driven the same way without touching
// either program.
//
// It wraps webkit_web_view_load_uri / load_request: before the first load of a web
// view it adds, to that view's user content manager,
//   - a script message handler "cdmBenchProbe", whose messages it writes, with a
//     CLOCK_MONOTONIC time stamp in nanoseconds, as one line to the file descriptor
//     named by CDM_BENCH_FD ("<ns> <message>");
//   - a user script (top frame, document start) that waits for the window's load
//     event, then for two animation frames, and posts "paint".
// When the "paint" message arrives and CDM_BENCH_SCRIPT names a file, that script is
// evaluated in the page's main world; it reports through the same handler.
// Other lines: "loaded <CPU ms of the process so far>" (the dynamic loader is done:
// every library is mapped and relocated, the program's main() has not run yet),
// "load-uri <CPU ms of the process so far>" (the program asked for its page) and
// "load-finished".
//
// A "shot" message saves the window as the X server shows it, as PNG, to the file
// named by CDM_BENCH_SHOT, before the message is passed on.
//
// With CDM_BENCH_ENGINE_DEFAULTS=1 the program runs with WebKit's default settings:
// its own calls to webkit_web_view_get_settings get a detached settings object, and
// its own calls to g_setenv are skipped (only calls from the main executable; WebKit
// and the libraries are left alone). The same executable thus serves both sides of
// the "tuned vs defaults" comparison.
//
// The constructor removes LD_PRELOAD and the CDM_BENCH_* variables from the
// environment, so the WebKit child processes run without the probe.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

int g_fd = -1;
// Filled by the constructor, which may run before this library's own static
// initialisers: hence a function-local object.
std::string& g_script_text() {
    static std::string text;
    return text;
}
std::string& g_shot_path() {
    static std::string path;
    return path;
}
bool g_engine_defaults = false;
WebKitWebView* g_view = nullptr;

constexpr const char* kHandler = "cdmBenchProbe";
constexpr const char* kPaintScript = R"JS(
(function () {
  if (window.top !== window) return;
  const post = (m) => window.webkit.messageHandlers.cdmBenchProbe.postMessage(m);
  post("script " + document.readyState);
  const paint = () => requestAnimationFrame(() => requestAnimationFrame(() => post("paint")));
  if (document.readyState === "complete") paint();
  else window.addEventListener("load", paint, { once: true });
})();
)JS";

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void emit(const char* message) {
    if (g_fd < 0) return;
    std::string line = std::to_string(now_ns()) + " " + message + "\n";
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(g_fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) {
        std::string message = std::string("error script: ") + error->message;
        for (char& c : message)
            if (c == '\n') c = ' ';
        emit(message.c_str());
        g_error_free(error);
    }
    if (value) g_object_unref(value);
}

// The toplevel window of the view, read back from the X server, as PNG.
std::string save_shot() {
    if (!g_view || g_shot_path().empty()) return "no view or no path";
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(g_view));
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!window) return "no window";
    gdk_display_sync(gdk_window_get_display(window));
    const int w = gdk_window_get_width(window), h = gdk_window_get_height(window);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, w, h);
    if (!pixbuf) return "no pixels";
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, g_shot_path().c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    std::string out =
        saved ? std::to_string(w) + "x" + std::to_string(h) : std::string("save failed: ") + error->message;
    if (error) g_error_free(error);
    return out;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    for (char& c : message)
        if (c == '\n') c = ' ';
    if (message == "shot") {
        const std::string shot = save_shot();
        message.append(" ").append(shot);
    }
    emit(message.c_str());
    if (message == "paint" && !g_script_text().empty() && g_view) {
        webkit_web_view_evaluate_javascript(g_view, g_script_text().data(), static_cast<gssize>(g_script_text().size()),
                                            nullptr, "cdm-bench://script", nullptr, on_evaluated, nullptr);
    }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) emit("load-finished");
}

void instrument(WebKitWebView* view) {
    if (g_fd < 0 || g_object_get_data(G_OBJECT(view), "cdm-bench-probe")) return;
    g_object_set_data(G_OBJECT(view), "cdm-bench-probe", GINT_TO_POINTER(1));
    g_view = view;
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(ucm, "script-message-received::cdmBenchProbe", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm, kHandler);
    WebKitUserScript* script = webkit_user_script_new(kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    emit(("load-uri " + std::to_string(cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6)).c_str());
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void probe_init() {
    if (const char* fd = std::getenv("CDM_BENCH_FD")) g_fd = std::atoi(fd);
    if (const char* path = std::getenv("CDM_BENCH_SCRIPT")) {
        if (FILE* f = std::fopen(path, "rb")) {
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) g_script_text().append(buf, n);
            std::fclose(f);
            g_script_text().append("\n;void 0;\n");  // the result is not wanted
        }
    }
    if (const char* path = std::getenv("CDM_BENCH_SHOT")) g_shot_path() = path;
    if (const char* defaults = std::getenv("CDM_BENCH_ENGINE_DEFAULTS")) g_engine_defaults = *defaults == '1';
    {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        emit(("loaded " + std::to_string(cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6)).c_str());
    }
    unsetenv("LD_PRELOAD");
    unsetenv("CDM_BENCH_FD");
    unsetenv("CDM_BENCH_SCRIPT");
    unsetenv("CDM_BENCH_SHOT");
    unsetenv("CDM_BENCH_ENGINE_DEFAULTS");
}

// True when the code at `address` belongs to the main executable (not to a library).
bool from_program(void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return false;
    return map->l_name == nullptr || map->l_name[0] == '\0';
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    static auto real = next<void (*)(WebKitWebView*, const gchar*)>("webkit_web_view_load_uri");
    instrument(view);
    real(view, uri);
}

__attribute__((visibility("default"))) void webkit_web_view_load_request(WebKitWebView* view,
                                                                         WebKitURIRequest* request) {
    static auto real = next<void (*)(WebKitWebView*, WebKitURIRequest*)>("webkit_web_view_load_request");
    instrument(view);
    real(view, request);
}

__attribute__((visibility("default"))) WebKitSettings* webkit_web_view_get_settings(WebKitWebView* view) {
    static auto real = next<WebKitSettings* (*)(WebKitWebView*)>("webkit_web_view_get_settings");
    if (g_engine_defaults && from_program(__builtin_return_address(0))) {
        static WebKitSettings* detached = webkit_settings_new();  // kept for the process
        return detached;
    }
    return real(view);
}

__attribute__((visibility("default"))) gboolean g_setenv(const gchar* name, const gchar* value, gboolean overwrite) {
    static auto real = next<gboolean (*)(const gchar*, const gchar*, gboolean)>("g_setenv");
    if (g_engine_defaults && from_program(__builtin_return_address(0))) return TRUE;
    return real(name, value, overwrite);
}

}  // extern "C"
