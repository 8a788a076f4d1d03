// The document-creation scripts (the bridge's, with the call key) come before the page:
// the spine opens the page once the runtime has taken every one, so that the first
// document already has the bridge; the host keeps no copy of the key afterwards.
#include <windows.h>

#include <memory>

#include "platform/windows/com_callback.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

bool WebViewHost::install_scripts() {
    // The page is opened once every script is registered, so that its first document
    // already has the bridge.
    scripts_pending_ = setup_.scripts.size();
    std::weak_ptr<bool> alive = alive_;
    for (const auto& script : setup_.scripts) {
        auto added = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, alive](HRESULT result, LPCWSTR) -> HRESULT {
                if (alive.expired()) return S_OK;
                if (FAILED(result)) {
                    fail_("cannot install the bridge script: " + hresult_text(result));
                    return S_OK;
                }
                if (--scripts_pending_ == 0) navigate_when_scripts_are_in();
                return S_OK;
            });
        const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
        if (FAILED(hr)) {
            fail_("cannot install the bridge script: " + hresult_text(hr));
            return false;
        }
    }
    // The scripts are in the web view now; keep no copy of the key.
    for (auto& script : setup_.scripts) SecureZeroMemory(script.data(), script.size() * sizeof(wchar_t));
    setup_.scripts.clear();
    if (scripts_pending_ == 0) navigate_when_scripts_are_in();
    return true;
}

void WebViewHost::navigate_when_scripts_are_in() { spine_->open_page(); }

}  // namespace cdm::win
