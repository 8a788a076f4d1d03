/*
 * Builds the COM object from which WebView2 reads its start-up options. String options are held as
 * std::wstring members: a getter hands its caller a separate copy through copy_out, a setter
 * replaces the member. The browser arguments come in through the factory, the target version
 * starts as CDM_WEBVIEW2_TARGET_VERSION, and the language starts empty.
 */
#include "platform/windows/environment_options.hpp"

#include <cwchar>
#include <utility>

namespace cdm::win {
namespace {

HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    // The extra character is the terminator: with Windows' two-byte wchar_t, a value of 3
    // characters takes (3 + 1) * 2 = 8 bytes. The memory comes from CoTaskMemAlloc because the
    // caller owns the copy and releases it with CoTaskMemFree.
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::wmemcpy(*out, value.c_str(), value.size() + 1);
    return S_OK;
}

// The options the environment is created with: the additional browser arguments, and
// the runtime version this SDK targets (as Microsoft's own options object reports it).
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // Null is stored as an empty string, since a std::wstring must not be assigned a null
        // pointer.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    // Accepted but not kept: the getter goes on answering FALSE.
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

private:
    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_ = CDM_WEBVIEW2_TARGET_VERSION;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments) {
    return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(browser_arguments)));
}

}  // namespace cdm::win
