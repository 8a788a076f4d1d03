/*
 * Builds and shows the task dialog for a missing runtime, and opens its link from the dialog's
 * callback.
 */
#include "platform/windows/runtime_dialog.hpp"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace cdm::win {
namespace {

// A task dialog only reports a click on a link, with the HREF text in lparam; opening it is left
// to this callback. The dialog stays open afterwards.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        const auto* href = reinterpret_cast<const wchar_t*>(lparam);
        ShellExecuteW(nullptr, L"open", href, nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() {
    const std::wstring url = runtime_download_url;
    const std::wstring content =
        L"Could not find the WebView2 Runtime.\n\n"
        L"Make sure it is installed or download it from <A HREF=\"" +
        url + L"\">" + url +
        L"</A>\n\n"
        L"You may have it installed on another user account, but it is not available for this one.";

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    // Without this flag the A tag in the content would appear as plain text.
    config.dwFlags = TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    // The config borrows this pointer, so `content` has to outlive the modal call below.
    config.pszContent = content.c_str();
    config.pfCallback = on_dialog_event;
    int pressed = 0;
    TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
}

}  // namespace cdm::win
