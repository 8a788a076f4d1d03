// The one failure the user is shown at start: no WebView2 runtime. A modal task
// dialog without owner, titled "Error", with the error icon, one OK button and
// three paragraphs; the download page is a link that opens in the default browser.
#pragma once

namespace cdm::win {

inline constexpr const wchar_t* runtime_download_url =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Returns when the user has closed the dialog.
void show_missing_runtime_dialog();

}  // namespace cdm::win
