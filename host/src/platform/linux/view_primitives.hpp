// The spine's primitives on GTK 3 + WebKitGTK: what the window and its web view do
// when the spine asks (load, restart, a script of the host's, a dialog, a question,
// the end of the program).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "spine/spine.hpp"

namespace cdm::gtk {

class GtkPrimitives final : public spine::Primitives {
public:
    // `end_program` quits the loop with a status.
    GtkPrimitives(GtkWindow* window, WebKitWebView* view, std::function<void(int)> end_program)
        : window_(window), view_(view), end_program_(std::move(end_program)) {}
    ~GtkPrimitives() override;

    void load(const std::string& url) override;
    void restart(const std::string& url) override;
    void run_script(const std::string& script) override;
    void show_message(const spine::Message& message, std::move_only_function<void()> dismissed) override;
    void ask(const spine::Question& question, std::move_only_function<void(bool first)> answered) override;
    void withdraw_question() override;
    void end_program(int status) override;

    // The window and view are gone (the window was destroyed).
    void forget_window() {
        window_ = nullptr;
        view_ = nullptr;
    }

private:
    GtkWindow* window_;
    WebKitWebView* view_;
    std::function<void(int)> end_program_;
    GtkWidget* question_ = nullptr;  // the open question's dialog
};

}  // namespace cdm::gtk
