/*
 * Carries out the spine's requests on the window and its web view. Loads, restarts and scripts go
 * to the view and do nothing once forget_window() has cleared it. Messages go through
 * show_message_dialog, while a question builds its own two-button dialog, tracked in question_,
 * which ask(), withdraw_question() and the response handler share.
 */
#include "platform/linux/view_primitives.hpp"

#include <string>
#include <utility>

#include "platform/linux/folder_chooser.hpp"
#include "platform/linux/script_dialogs.hpp"

namespace cdm::gtk {
namespace {

using Done = std::move_only_function<void()>;
using Answered = std::move_only_function<void(bool)>;

// Takes back the callback that show_message put on the heap, so it is freed after its one run.
void on_message_dismissed(gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    if (*done) (*done)();
}

// A dialog's text: its first paragraph as the primary text, the rest as the secondary.
struct SplitText {
    std::string primary;
    std::string secondary;
};
// Cuts at the first blank line only: "A\n\nB\n\nC" has its gap at 1, giving "A" and, from 3 on,
// "B\n\nC".
SplitText split(const std::string& text) {
    const std::size_t gap = text.find("\n\n");
    if (gap == std::string::npos) return {text, {}};
    return {text.substr(0, gap), text.substr(gap + 2)};
}

struct OpenQuestion {
    Answered answered;
    GtkWidget** slot;
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* open = static_cast<OpenQuestion*>(data);
    // Moved out first, because destroying the dialog drops the connection that owns `open`. The
    // callback runs last, when the slot is already clear, so it may ask the next question.
    Answered answered = std::move(open->answered);
    if (*open->slot == GTK_WIDGET(dialog)) *open->slot = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `open`
    // Closed from the window's frame or withdrawn: no answer.
    if (answered && (response == GTK_RESPONSE_YES || response == GTK_RESPONSE_NO))
        answered(response == GTK_RESPONSE_YES);
}

}  // namespace

GtkPrimitives::~GtkPrimitives() {
    if (question_) gtk_widget_destroy(question_);
}

void GtkPrimitives::load(const std::string& url) {
    if (view_) webkit_web_view_load_uri(view_, url.c_str());
}

void GtkPrimitives::restart(const std::string& url) {
    if (!view_) return;
    // A process that hangs is ended first (the host's own request, which the watch does
    // not count as a failure); one that ended is started again by the load.
    if (!webkit_web_view_get_is_web_process_responsive(view_)) webkit_web_view_terminate_web_process(view_);
    webkit_web_view_load_uri(view_, url.c_str());
}

void GtkPrimitives::run_script(const std::string& script) {
    if (!view_) return;
    // No completion callback is given, so the script's result or exception is not reported back.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), host_script_world,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkPrimitives::show_message(const spine::Message& message, std::move_only_function<void()> dismissed) {
    const SplitText text = split(message.text);
    // Borrows from `text`, which must stay alive until the dialog has been built.
    const MessageText shown{message.kind == spine::Message::Kind::error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                            text.primary.c_str(), text.secondary.empty() ? nullptr : text.secondary.c_str()};
    show_message_dialog(window_, message.title, shown, on_message_dismissed, new Done(std::move(dismissed)));
}

void GtkPrimitives::ask(const spine::Question& question, std::move_only_function<void(bool first)> answered) {
    // An earlier question is closed first, and its callback is dropped without being called.
    withdraw_question();
    const SplitText text = split(question.text);
    GtkWidget* dialog =
        gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.primary.c_str());
    if (!text.secondary.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.secondary.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.second.c_str(), GTK_RESPONSE_NO, question.first.c_str(),
                           GTK_RESPONSE_YES, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    if (AtkObject* accessible = gtk_widget_get_accessible(dialog))
        atk_object_set_name(accessible, question.title.c_str());
    auto* open = new OpenQuestion{std::move(answered), &question_};
    // The connection owns `open`, so it is freed even when the dialog goes away without a
    // response.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_question_response), open,
        [](gpointer data, GClosure*) { delete static_cast<OpenQuestion*>(data); }, GConnectFlags(0));
    question_ = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
}

void GtkPrimitives::withdraw_question() {
    if (!question_) return;
    GtkWidget* dialog = question_;
    // Cleared before the response, whose handler runs inside the call below. That response is
    // neither YES nor NO, so the handler destroys the dialog without answering.
    question_ = nullptr;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
}

void GtkPrimitives::end_program(int status) {
    if (end_program_) end_program_(status);
}

}  // namespace cdm::gtk
