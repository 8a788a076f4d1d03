#include "platform/linux/web_process_watch.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/linux/script_dialogs.hpp"
#include "shell/view_recovery.hpp"

namespace cdm::gtk {
namespace {

struct Watch {
    WebProcessWatch settings;
    GtkWindow* window;
    shell::ViewFailures failures{};
    bool stopped = false;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed or was killed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
        default: return "it was ended";
    }
}

// The dialog keeps the watch alive: the window (and the view with its signal
// handlers) may go first.
void on_dialog_dismissed(gpointer data) {
    std::unique_ptr<std::shared_ptr<Watch>> watch(static_cast<std::shared_ptr<Watch>*>(data));
    (*watch)->settings.end_program(shell::view_stopped_exit_status);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    const auto& shared = *static_cast<std::shared_ptr<Watch>*>(data);
    Watch* watch = shared.get();
    // The host's own request (none today) is not a failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || watch->stopped) return;
    if (watch->failures.failed(shell::ViewFailures::Clock::now()) == shell::ViewRecovery::reload) {
        std::fprintf(stderr, "the web view's process ended (%s); loading the page again\n", reason_text(reason));
        std::fflush(stderr);
        webkit_web_view_load_uri(view, watch->settings.page_url.c_str());
        return;
    }
    watch->stopped = true;
    std::fprintf(stderr, "the web view's process ended again (%s); the view stopped\n", reason_text(reason));
    std::fflush(stderr);
    show_message_dialog(watch->window, watch->settings.title,
                        {GTK_MESSAGE_ERROR, "The view stopped.",
                         "The page of the window stopped working twice in a short time and cannot be shown. "
                         "The application will now close."},
                        on_dialog_dismissed, new std::shared_ptr<Watch>(shared));
}

}  // namespace

void install_web_process_watch(GtkWindow* window, WebKitWebView* view, WebProcessWatch settings) {
    auto* watch = new std::shared_ptr<Watch>(new Watch{std::move(settings), window, shell::ViewFailures{}});
    g_signal_connect_data(
        view, "web-process-terminated", G_CALLBACK(on_terminated), watch,
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Watch>*>(data); }, GConnectFlags(0));
}

}  // namespace cdm::gtk
