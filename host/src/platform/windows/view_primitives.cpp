#include "platform/windows/view_primitives.hpp"

#include <commctrl.h>

#include <string>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_library.hpp"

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

// A message too long for the system's message box, which grows past the screen's
// edge with it (its OK button out of reach): a dialog of the window's with the whole
// text in a read-only box that scrolls, sized to the work area of the window's monitor,
// and an OK button. Shorter messages keep the message box.
struct LongMessage {
    std::wstring title;
    std::wstring text;  // with \r\n line ends, as the text box wants them
    HFONT font;
};

constexpr int long_text_id = 100;

// The window's DPI: GetDpiForWindow (Windows 10 1607 on), else the screen's, the one
// DPI an older system scales for.
UINT window_dpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi = user32_library().find<GetDpiForWindowFn>("GetDpiForWindow");
    if (window && get_dpi) {
        if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
    }
    const os::win32::WindowDc screen(nullptr);
    const int logical = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return logical > 0 ? static_cast<UINT>(logical) : USER_DEFAULT_SCREEN_DPI;
}

// The message font of the system, at the window's scale.
UniqueFont message_font(HWND window) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // SystemParametersInfoForDpi (Windows 10 1607 on), else the system DPI's metrics.
    using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto parameters_for_dpi = user32_library().find<ParametersForDpiFn>("SystemParametersInfoForDpi");
    const BOOL found = parameters_for_dpi ? parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                                               window_dpi(window))
                                          : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    if (!found) return UniqueFont(static_cast<HFONT>(nullptr));
    return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

RECT work_area_of(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{};
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Whether the text, wrapped at three quarters of the work area's width, leaves no room
// in its height for the message box's caption, margins and button.
bool too_long_for_message_box(HWND window, const std::wstring& text, HFONT font) {
    const RECT work = work_area_of(window);
    const UINT dpi = window_dpi(window);
    const os::win32::WindowDc screen(nullptr);
    if (!screen.get()) return false;
    const HGDIOBJ before = font ? SelectObject(screen.get(), font) : nullptr;
    RECT bounds{0, 0, (work.right - work.left) * 3 / 4, 0};
    DrawTextW(screen.get(), text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    if (before) SelectObject(screen.get(), before);
    const int frame = MulDiv(160, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    return bounds.bottom - bounds.top + frame > work.bottom - work.top;
}

INT_PTR CALLBACK on_long_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        const auto* shown = reinterpret_cast<const LongMessage*>(lparam);
        SetWindowTextW(dialog, shown->title.c_str());
        // Two thirds of the work area wide, three quarters high, in its middle.
        const RECT work = work_area_of(GetWindow(dialog, GW_OWNER) ? GetWindow(dialog, GW_OWNER) : dialog);
        const int width = (work.right - work.left) * 2 / 3;
        const int height = (work.bottom - work.top) * 3 / 4;
        SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        const int dpi = static_cast<int>(window_dpi(dialog));
        const int margin = MulDiv(11, dpi, USER_DEFAULT_SCREEN_DPI);
        const int button_width = MulDiv(88, dpi, USER_DEFAULT_SCREEN_DPI);
        const int button_height = MulDiv(26, dpi, USER_DEFAULT_SCREEN_DPI);
        RECT client{};
        GetClientRect(dialog, &client);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        HWND text =
            CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY, margin,
                            margin, client.right - 2 * margin, client.bottom - 3 * margin - button_height, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(long_text_id)), instance, nullptr);
        HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                  client.right - margin - button_width, client.bottom - margin - button_height,
                                  button_width, button_height, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
        for (HWND child : {text, ok})
            if (child && shown->font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(shown->font), FALSE);
        if (text) {
            SendMessageW(text, EM_SETLIMITTEXT, 0, 0);  // as long as the text is
            SetWindowTextW(text, shown->text.c_str());
        }
        if (ok) SetFocus(ok);
        return FALSE;  // the focus is set
    }
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

// The dialog's template: no controls (they are made at its size once it exists), the
// title set then too.
struct alignas(DWORD) LongMessageTemplate {
    DLGTEMPLATE dialog;
    WORD menu = 0;
    WORD window_class = 0;
    WORD title = 0;
};

void show_long_message(HWND owner, LongMessage& message) {
    LongMessageTemplate layout{};
    layout.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &layout.dialog, owner, on_long_message,
                            reinterpret_cast<LPARAM>(&message));
}

std::wstring with_crlf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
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
    const std::wstring text = widen(message.text);
    const UniqueFont font = message_font(window_->hwnd());
    if (too_long_for_message_box(window_->hwnd(), text, font.get())) {
        LongMessage shown{widen(message.title), with_crlf(text), font.get()};
        show_long_message(window_->hwnd(), shown);
    } else {
        MessageBoxW(window_->hwnd(), text.c_str(), widen(message.title).c_str(), MB_OK | icon);
    }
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
