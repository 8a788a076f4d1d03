// Whether a WebView2 runtime is there to host the page, and the loader library that
// reaches it.
//
// Microsoft's loader beside the executable decides: its
// GetAvailableCoreWebView2BrowserVersionString finds a runtime the way its environment
// creation will (WEBVIEW2_* variables, policies, the runtime's registrations and
// files), so the host asks nothing else. Only without a loader, which cannot answer,
// does the host look where a runtime leaves traces itself: the value "pv" of the
// runtime's client key under HKLM (both registry views: per-machine installs) and HKCU
// (per-user installs), and the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
// (read only); a trace there means a runtime without its loader, a broken installation
// of the application rather than a missing runtime.
#pragma once

#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "platform/windows/handles.hpp"
#include "platform/windows/webview2.hpp"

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
    std::optional<std::wstring> registry_version;  // "pv" (not empty, not 0.0.0.0); read without a loader
    std::optional<std::wstring> folder_version;    // the runtime in the variable's folder; read without a loader
};

enum class RuntimeVerdict {
    ready,            // the loader found a runtime
    runtime_missing,  // no runtime: the user is shown the "Error" dialog
    loader_missing,   // traces of a runtime, but no loader beside the executable: fatal error
};

RuntimeVerdict judge(const RuntimeFindings& findings);

// The findings for this process: the loader's answer when `loader` is there, else the
// registry and the variable's folder.
RuntimeFindings find_runtime(const Loader* loader);

}  // namespace cdm::win
