// Reads back what the MSI left in a wine prefix, for installer_test.sh; prints
// "Key=Value" lines (UTF-8).
//
//   installer-probe folders            LocalAppData=, RoamingAppData=, Programs= (the
//                                      user's Start menu programs folder), as the shell
//                                      resolves them
//   installer-probe shortcut FILE.lnk  Target=, WorkingDirectory=, IconFile=, IconIndex=,
//                                      AppUserModelID= (empty when the link has none,
//                                      "<not readable: E_NOTIMPL>" where links keep no
//                                      properties, as in wine)
//   installer-probe product {CODE}     State=installed|absent, then, when installed, the
//                                      Windows Installer's per-user (unmanaged) record:
//                                      InstalledProductName=, VersionString=, Publisher=,
//                                      ProductIcon=
//   installer-probe related {UPGRADE}  one ProductCode= line per installed product of that
//                                      upgrade code
//   installer-probe modules NAME.exe   one Module= line (full path) per module loaded in
//                                      each running process of that image name
// Exits 1 when something cannot be read, 2 on bad usage.
#include <windows.h>

#include <msi.h>
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "text/utf.hpp"

namespace {

std::string narrow(const std::wstring& w) {
    return cdm::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

void print(const char* key, const std::wstring& value) { std::printf("%s=%s\n", key, narrow(value).c_str()); }

int fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "installer-probe: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// Releases a COM interface at the end of a scope.
template <typename T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

int folders() {
    const struct {
        const char* key;
        const KNOWNFOLDERID* id;
    } known[] = {{"LocalAppData", &FOLDERID_LocalAppData},
                 {"RoamingAppData", &FOLDERID_RoamingAppData},
                 {"Programs", &FOLDERID_Programs}};
    for (const auto& folder : known) {
        PWSTR path = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(*folder.id, 0, nullptr, &path);
        if (FAILED(hr)) return fail("SHGetKnownFolderPath", hr);
        print(folder.key, path);
        CoTaskMemFree(path);
    }
    return 0;
}

// System.AppUserModel.ID: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5.
constexpr PROPERTYKEY app_user_model_id = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

int shortcut(const wchar_t* file) {
    Com<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link.p));
    if (FAILED(hr)) return fail("CoCreateInstance(ShellLink)", hr);
    Com<IPersistFile> persist;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist.p));
    if (FAILED(hr)) return fail("IPersistFile", hr);
    hr = persist->Load(file, STGM_READ);
    if (FAILED(hr)) return fail("IPersistFile::Load", hr);

    wchar_t text[MAX_PATH * 2] = {};
    hr = link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
    if (FAILED(hr)) return fail("IShellLinkW::GetPath", hr);
    print("Target", text);
    text[0] = L'\0';
    hr = link->GetWorkingDirectory(text, MAX_PATH * 2);
    if (FAILED(hr)) return fail("IShellLinkW::GetWorkingDirectory", hr);
    print("WorkingDirectory", text);
    text[0] = L'\0';
    int index = 0;
    hr = link->GetIconLocation(text, MAX_PATH * 2, &index);
    if (FAILED(hr)) return fail("IShellLinkW::GetIconLocation", hr);
    print("IconFile", text);
    std::printf("IconIndex=%d\n", index);

    Com<IPropertyStore> store;
    hr = link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store.p));
    if (FAILED(hr)) return fail("IPropertyStore", hr);
    PROPVARIANT value;
    PropVariantInit(&value);
    hr = store->GetValue(app_user_model_id, &value);
    // wine's shell link keeps no properties (E_NOTIMPL): say so rather than fail, the
    // caller then relies on the package's MsiShortcutProperty table.
    if (hr == E_NOTIMPL) {
        std::printf("AppUserModelID=<not readable: E_NOTIMPL>\n");
        return 0;
    }
    if (FAILED(hr)) return fail("IPropertyStore::GetValue(System.AppUserModel.ID)", hr);
    if (value.vt == VT_LPWSTR && value.pwszVal)
        print("AppUserModelID", value.pwszVal);
    else if (value.vt == VT_EMPTY)
        print("AppUserModelID", L"");
    else
        std::printf("AppUserModelID=<variant type %u>\n", static_cast<unsigned>(value.vt));
    PropVariantClear(&value);
    return 0;
}

int product(const wchar_t* code) {
    if (MsiQueryProductStateW(code) != INSTALLSTATE_DEFAULT) {
        std::printf("State=absent\n");
        return 0;
    }
    std::printf("State=installed\n");
    // Asked of the per-user, unmanaged context alone: a per-machine registration would
    // not answer.
    for (const wchar_t* property : {L"InstalledProductName", L"VersionString", L"Publisher", L"ProductIcon"}) {
        DWORD size = 0;
        wchar_t empty[1] = {};
        UINT status = MsiGetProductInfoExW(code, nullptr, MSIINSTALLCONTEXT_USERUNMANAGED, property, empty, &size);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            return fail("MsiGetProductInfoExW (per-user, unmanaged)", static_cast<HRESULT>(status));
        std::wstring value(static_cast<std::size_t>(size) + 1, L'\0');
        size = static_cast<DWORD>(value.size());
        status = MsiGetProductInfoExW(code, nullptr, MSIINSTALLCONTEXT_USERUNMANAGED, property, value.data(), &size);
        if (status != ERROR_SUCCESS) return fail("MsiGetProductInfoExW", static_cast<HRESULT>(status));
        value.resize(size);
        print(narrow(property).c_str(), value);
    }
    return 0;
}

int related(const wchar_t* upgrade_code) {
    wchar_t code[39] = {};
    for (DWORD i = 0;; ++i) {
        const UINT status = MsiEnumRelatedProductsW(upgrade_code, 0, i, code);
        if (status == ERROR_NO_MORE_ITEMS) return 0;
        if (status != ERROR_SUCCESS) return fail("MsiEnumRelatedProductsW", static_cast<HRESULT>(status));
        print("ProductCode", code);
    }
}

// A snapshot handle, closed at the end of a scope.
struct Snapshot {
    HANDLE h;
    explicit Snapshot(HANDLE handle) : h(handle) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

int modules(const wchar_t* image) {
    Snapshot processes(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (processes.h == INVALID_HANDLE_VALUE)
        return fail("CreateToolhelp32Snapshot(processes)", HRESULT_FROM_WIN32(GetLastError()));
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(processes.h, &process); more; more = Process32NextW(processes.h, &process)) {
        if (_wcsicmp(process.szExeFile, image) != 0) continue;
        Snapshot loaded(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID));
        if (loaded.h == INVALID_HANDLE_VALUE)
            return fail("CreateToolhelp32Snapshot(modules)", HRESULT_FROM_WIN32(GetLastError()));
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        for (BOOL next = Module32FirstW(loaded.h, &module); next; next = Module32NextW(loaded.h, &module))
            print("Module", module.szExePath);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool with_argument = argc == 3;
    if (argc == 2 && std::wcscmp(argv[1], L"folders") == 0) return folders();
    if (!with_argument) {
        std::fprintf(stderr,
                     "usage: installer-probe folders | shortcut FILE.lnk | product {CODE} | related {CODE} | modules "
                     "NAME.exe\n");
        return 2;
    }
    if (std::wcscmp(argv[1], L"product") == 0) return product(argv[2]);
    if (std::wcscmp(argv[1], L"related") == 0) return related(argv[2]);
    if (std::wcscmp(argv[1], L"modules") == 0) return modules(argv[2]);
    if (std::wcscmp(argv[1], L"shortcut") != 0) return 2;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return fail("CoInitializeEx", hr);
    const int status = shortcut(argv[2]);
    CoUninitialize();
    return status;
}
