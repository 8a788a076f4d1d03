// The page's alerts as the host's own dialogs of the window, and the keyboard focus
// handed back to the web view only once the key that closed one is up.
#include <windows.h>

#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

using os::win32::widen;

void WebViewHost::show_script_dialog(const ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>& args,
                                     const ComPtr<ICoreWebView2Deferral>& deferral) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    args->get_Kind(&kind);
    LPWSTR raw = nullptr;
    args->get_Message(&raw);
    CoTaskString message(raw);
    const wchar_t* text = message ? message.get() : L"";
    const std::wstring title = widen(core_->context.config.product_name);
    HWND owner = window_ ? window_->hwnd() : nullptr;
    bool accept = false;
    switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
            MessageBoxW(owner, text, title.c_str(), MB_OK | MB_ICONINFORMATION);
            accept = true;
            break;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            accept = MessageBoxW(owner, text, title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
            break;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            accept = true;  // nothing of the page's is kept: it may go
            break;
        default: break;  // a prompt (which the page never shows) is cancelled
    }
    // The key that closed the dialog (Enter, Escape, Space) is released after the
    // dialog has gone: its release goes to the window, not to the page, which would
    // otherwise take it for a key of its own (a search run again). The web view gets
    // the focus back once the key is up (or after a second at most).
    if (owner) SetFocus(owner);
    for (int waited = 0; waited < 1000; waited += 10) {
        const bool held =
            (GetAsyncKeyState(VK_RETURN) | GetAsyncKeyState(VK_ESCAPE) | GetAsyncKeyState(VK_SPACE)) & 0x8000;
        if (!held) break;
        Sleep(10);
    }
    if (accept) args->Accept();
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (deferral) deferral->Complete();
}

}  // namespace cdm::win
