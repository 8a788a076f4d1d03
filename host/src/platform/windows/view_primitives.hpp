// The spine's primitives on Win32 + WebView2: what the window and its web view do when
// the spine asks (load, restart, a script of the host's, a dialog, a question, the end
// of the program).
//
// Dialogs are modal to the window and run a loop of their own: the runtime's events and
// the UI dispatcher's work go on meanwhile, and the web view may be replaced (a new one
// after its browser process went). The primitives therefore reach the web view only
// through attach(), and nothing of a replaced one is touched once a dialog is closed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/windows/main_window.hpp"
#include "platform/windows/webview_host.hpp"
#include "spine/spine.hpp"

namespace cdm::win {

class Win32Primitives final : public spine::Primitives {
public:
    // `window` outlives the primitives; `new_view` makes the window's web view anew
    // (the shell's doing), which attaches itself here.
    Win32Primitives(MainWindow& window, std::function<void()> new_view)
        : window_(&window), new_view_(std::move(new_view)) {}
    Win32Primitives(const Win32Primitives&) = delete;
    Win32Primitives& operator=(const Win32Primitives&) = delete;

    // The web view the spine acts on from now on (null: none).
    void attach(WebViewHost* view) { view_ = view; }
    // The runtime's browser process went, and the web view with it: a restart makes a
    // new one.
    void browser_process_ended() { browser_gone_ = true; }

    void load(const std::string& url) override;
    void restart(const std::string& url) override;
    void run_script(const std::string& script) override;
    void show_message(const spine::Message& message, std::move_only_function<void()> dismissed) override;
    void ask(const spine::Question& question, std::move_only_function<void(bool first)> answered) override;
    void withdraw_question() override;
    void end_program(int status) override;

    // The open question's dialog, as its callback learns it.
    struct OpenQuestion {
        HWND dialog = nullptr;
        bool withdrawn = false;
    };

private:
    MainWindow* window_;
    std::function<void()> new_view_;
    WebViewHost* view_ = nullptr;
    bool browser_gone_ = false;
    OpenQuestion* question_ = nullptr;  // on the stack of the open ask()
};

}  // namespace cdm::win
