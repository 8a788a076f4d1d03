/*
 * Loads the WebView2 loader and works out whether a runtime is installed. load_loader yields the
 * library with its entry points; find_runtime takes that loader, or null for none, and fills the
 * findings that judge turns into a verdict. The loader's query and the registry and folder lookups
 * exclude each other, so one set of findings never mixes them. A lookup that fails gives an empty
 * optional, which makes an unreadable key count the same as an absent one.
 */
#include "platform/windows/runtime_check.hpp"

#include <string_view>

#include "os/windows/win32.hpp"

namespace cdm::win {

using os::win32::describe_with_code;
using os::win32::narrow;
using os::win32::widen;
namespace {

// Empty when the path cannot be read or holds no separator; load_loader turns that into an error
// text.
std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result that fills the buffer was cut short, so only a smaller count ends the loop: a
        // path of 300 characters fills 260, then fits in 520.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool usable_version(std::wstring_view v) { return !v.empty() && v != L"0.0.0.0"; }

// `view` picks the 32-bit or 64-bit registry view; 0 leaves the default one.
std::optional<std::wstring> read_pv(HKEY root, REGSAM view) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(root, runtime_client_key, 0, KEY_QUERY_VALUE | view, &raw) != ERROR_SUCCESS) return std::nullopt;
    UniqueKey key(raw);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), L"pv", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // Registry strings may lack their terminator, hence one character more than the stored bytes:
    // 16 bytes make 9 characters.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), L"pv", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Cuts at the first null, dropping the terminator and the spare character, which would
    // otherwise defeat the comparison in usable_version.
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (!usable_version(value)) return std::nullopt;
    return value;
}

}  // namespace

std::expected<Loader, std::string> load_loader() {
    const std::wstring folder = executable_folder();
    if (folder.empty()) return std::unexpected(std::string("cannot determine the executable's folder"));
    const std::wstring path = folder + L"\\" + wv2::loader_file_name;
    // Only the file beside the executable, by its full path; its own dependencies from
    // its folder and System32, never from the current folder or PATH.
    HMODULE raw =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!raw) return std::unexpected("cannot load " + narrow(path) + ": " + describe_with_code(GetLastError()));
    Loader loader;
    loader.module.reset(raw);
    loader.create_environment = reinterpret_cast<wv2::CreateCoreWebView2EnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(raw, wv2::create_environment_export)));
    loader.browser_version = reinterpret_cast<wv2::GetAvailableCoreWebView2BrowserVersionStringFn>(
        reinterpret_cast<void*>(GetProcAddress(raw, wv2::browser_version_export)));
    if (!loader.create_environment) return std::unexpected(narrow(path) + " has no " + wv2::create_environment_export);
    return loader;
}

// With a loader present its answer alone counts; registry and folder traces matter only without
// one.
RuntimeVerdict judge(const RuntimeFindings& f) {
    if (f.loader_present) return f.loader_version ? RuntimeVerdict::ready : RuntimeVerdict::runtime_missing;
    return f.registry_version || f.folder_version ? RuntimeVerdict::loader_missing : RuntimeVerdict::runtime_missing;
}

namespace {

std::optional<std::wstring> registry_runtime_version() {
    if (auto v = read_pv(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) return v;
    if (auto v = read_pv(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY)) return v;
    return read_pv(HKEY_CURRENT_USER, 0);
}

std::optional<std::wstring> folder_runtime_version() {
    const DWORD n = GetEnvironmentVariableW(runtime_folder_variable, nullptr, 0);
    // The size asked for includes the terminator, so 1 means a variable that is set but empty. The
    // second call returns the length without it: 6, then 5, for five characters.
    if (n <= 1) return std::nullopt;
    std::wstring folder(n, L'\0');
    folder.resize(GetEnvironmentVariableW(runtime_folder_variable, folder.data(), n));
    if (folder.empty()) return std::nullopt;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring exe = folder + L"msedgewebview2.exe";
    const DWORD attributes = GetFileAttributesW(exe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    // The value is the executable's path, not a version; judge only asks whether there is one.
    return exe;
}

std::optional<std::wstring> loader_runtime_version(const Loader& loader) {
    if (!loader.browser_version) return std::nullopt;
    LPWSTR raw = nullptr;
    const HRESULT hr = loader.browser_version(nullptr, &raw);
    // Owns the string before any check, so each return frees it.
    CoTaskString version(raw);
    if (FAILED(hr) || !version || !usable_version(version.get())) return std::nullopt;
    return std::wstring(version.get());
}

}  // namespace

RuntimeFindings find_runtime(const Loader* loader) {
    RuntimeFindings findings;
    if (loader) {
        findings.loader_present = true;
        findings.loader_version = loader_runtime_version(*loader);
    } else {
        findings.registry_version = registry_runtime_version();
        findings.folder_version = folder_runtime_version();
    }
    return findings;
}

}  // namespace cdm::win
