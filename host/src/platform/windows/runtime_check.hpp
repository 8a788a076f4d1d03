// Whether a WebView2 runtime is there to host the page, and the loader library that
// reaches it.
//
// The version is looked for where the runtime leaves it: the loader's own query
// (GetAvailableCoreWebView2BrowserVersionString) when the loader is beside the
// executable; the value "pv" of the runtime's client key under HKLM (both registry
// views: per-machine installs) and HKCU (per-user installs); and the folder named by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, which the host only reads. Any one of them
// makes the runtime present.
#pragma once

#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "platform/windows/handles.hpp"
#include "platform/windows/webview2_abi.hpp"

namespace cdm::win {

// The runtime's client key, under HKLM and HKCU.
inline constexpr const wchar_t* runtime_client_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* runtime_folder_variable = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// WebView2Loader.dll, loaded from the executable's folder, with its two exports.
struct Loader {
    UniqueModule module;
    wv2::CreateCoreWebView2EnvironmentWithOptionsFn create_environment = nullptr;
    wv2::GetAvailableCoreWebView2BrowserVersionStringFn browser_version = nullptr;
};

// The loader beside the executable; an error text when it is missing or lacks an
// export.
std::expected<Loader, std::string> load_loader();

// What was found, source by source.
struct RuntimeFindings {
    bool loader_present = false;
    std::optional<std::wstring> loader_version;    // the loader's query
    std::optional<std::wstring> registry_version;  // "pv" (not empty, not 0.0.0.0)
    std::optional<std::wstring> folder_version;    // the runtime in the variable's folder
};

enum class RuntimeVerdict {
    ready,           // a version was found and the loader is there
    runtime_missing, // no version anywhere: the user is shown the "Error" dialog
    loader_missing,  // a runtime, but no loader beside the executable: fatal error
};

RuntimeVerdict judge(const RuntimeFindings& findings);

// The registry and the variable's folder (the loader is asked separately).
std::optional<std::wstring> registry_runtime_version();
std::optional<std::wstring> folder_runtime_version();

// The loader's answer, when it gives a version.
std::optional<std::wstring> loader_runtime_version(const Loader& loader);

}  // namespace cdm::win
