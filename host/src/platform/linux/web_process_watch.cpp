/*
 * Passes two signals of the web view on to the spine. The handlers get the spine as a bare pointer
 * and nothing here disconnects them, so the spine must outlive every signal the view can still
 * send.
 */
#include "platform/linux/web_process_watch.hpp"

namespace cdm::gtk {
namespace {

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    // The host's own request (a hung process given up on) is not a failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    static_cast<spine::Spine*>(data)->view_ended(spine::Spine::Clock::now());
}

void on_responsive_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* spine = static_cast<spine::Spine*>(data);
    // The signal says only that the property changed, so its present value picks the report.
    if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(object)))
        spine->view_responsive();
    else
        spine->view_unresponsive(spine::Spine::Clock::now());
}

}  // namespace

void install_web_process_watch(WebKitWebView* view, spine::Spine& spine) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), &spine);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), &spine);
}

}  // namespace cdm::gtk
