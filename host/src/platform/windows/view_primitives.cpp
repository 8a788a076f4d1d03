#include "platform/windows/view_primitives.hpp"

#include <commctrl.h>

#include <string>
#include <utility>

#include "os/windows/win32.hpp"

namespace cdm::win {

using os::win32::widen;
namespace {

// The two answers' button ids.
constexpr int first_answer = 1001;
constexpr int second_answer = 1002;

// A dialog's text: its first paragraph as the main instruction, the rest below it.
struct SplitText {
    std::wstring primary;
    std::wstring secondary;
};
SplitText split(const std::string& text) {
    const std::size_t gap = text.find("\n\n");
    if (gap == std::string::npos) return {widen(text), {}};
    return {widen(text.substr(0, gap)), widen(text.substr(gap + 2))};
}

HRESULT CALLBACK on_question_event(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
    auto* open = reinterpret_cast<Win32Primitives::OpenQuestion*>(data);
    if (notification == TDN_CREATED) open->dialog = dialog;
    if (notification == TDN_DESTROYED) open->dialog = nullptr;
    return S_OK;
}

}  // namespace

void Win32Primitives::load(const std::string& url) {
    if (view_) view_->navigate(url);
}

void Win32Primitives::restart(const std::string& url) {
    // Without its browser process the web view is gone: a new one is made, which opens
    // the page; a renderer is asked for the page again, which starts a new one where
    // it ended or hangs.
    const bool gone = browser_gone_;
    browser_gone_ = false;
    if (!gone && view_ && SUCCEEDED(view_->reload())) return;
    if (new_view_) {
        new_view_();
        return;
    }
    load(url);
}

void Win32Primitives::run_script(const std::string& script) {
    if (view_) view_->run_script(script);
}

void Win32Primitives::show_message(const spine::Message& message, std::move_only_function<void()> dismissed) {
    const UINT icon = message.kind == spine::Message::Kind::error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(window_->hwnd(), widen(message.text).c_str(), widen(message.title).c_str(), MB_OK | icon);
    window_->focus_after_dialog();
    if (dismissed) dismissed();
}

void Win32Primitives::ask(const spine::Question& question, std::move_only_function<void(bool first)> answered) {
    withdraw_question();
    OpenQuestion open;
    question_ = &open;
    const SplitText text = split(question.text);
    const std::wstring title = widen(question.title);
    const std::wstring first = widen(question.first);
    const std::wstring second = widen(question.second);
    const TASKDIALOG_BUTTON buttons[] = {{first_answer, first.c_str()}, {second_answer, second.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = window_->hwnd();
    config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = text.primary.c_str();
    config.pszContent = text.secondary.empty() ? nullptr : text.secondary.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = first_answer;
    config.pfCallback = on_question_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&open);
    int pressed = 0;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
        // Without the task dialog: the same question, its answers as Yes and No.
        const std::wstring body = widen(question.text) + L"\n\n" + L"Yes: " + first + L"    No: " + second;
        pressed = MessageBoxW(window_->hwnd(), body.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES
                      ? first_answer
                      : second_answer;
    }
    if (question_ == &open) question_ = nullptr;
    window_->focus_after_dialog();
    if (open.withdrawn || (pressed != first_answer && pressed != second_answer)) return;
    answered(pressed == first_answer);
}

void Win32Primitives::withdraw_question() {
    if (!question_) return;
    OpenQuestion* open = std::exchange(question_, nullptr);
    open->withdrawn = true;
    // Closed by its first button; the answer is not given.
    if (open->dialog) SendMessageW(open->dialog, TDM_CLICK_BUTTON, first_answer, 0);
}

void Win32Primitives::end_program(int status) { PostQuitMessage(status); }

}  // namespace cdm::win
