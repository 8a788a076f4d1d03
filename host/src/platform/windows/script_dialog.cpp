// The page's dialogs: an alert is the spine's (the host's own dialog of the window); a
// confirmation is asked in a dialog of the window too; a prompt (which the page never
// shows) is cancelled, and leaving the page is never held up. The page's script waits
// for the deferral until the dialog is closed.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

using os::win32::narrow;
using os::win32::widen;

HRESULT WebViewHost::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* raw) {
    if (!raw) return E_POINTER;
    auto args = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(raw);
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    args->get_Kind(&kind);
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
        args->Accept();  // nothing of the page's is kept: it may go
        return S_OK;
    }
    if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT && kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
        return S_OK;  // cancelled
    LPWSTR raw_text = nullptr;
    args->get_Message(&raw_text);
    CoTaskString message(raw_text);
    std::string text = message ? narrow(message.get()) : std::string();
    ComPtr<ICoreWebView2Deferral> deferral;
    args->GetDeferral(deferral.put());
    // The dialog is shown once the runtime's event has returned (or here and now,
    // without a deferral). Whatever happens to this web view while it is open, only
    // the event's own objects are touched once it is closed.
    auto shown = [spine = spine_, window = window_, kind, args, deferral, text = std::move(text)]() mutable {
        auto closed = [args, deferral](bool accept) {
            if (accept) args->Accept();
            if (deferral) deferral->Complete();
        };
        if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT) {
            spine->alert(std::move(text), [closed] { closed(true); });
            return;
        }
        const std::wstring title = widen(spine->core().context.config.product_name);
        const int answer =
            MessageBoxW(window->hwnd(), widen(text).c_str(), title.c_str(), MB_OKCANCEL | MB_ICONQUESTION);
        window->focus_after_dialog();
        closed(answer == IDOK);
    };
    if (!deferral) {
        shown();
        return S_OK;
    }
    ui_->post(std::move(shown));
    return S_OK;
}

}  // namespace cdm::win
