// Reads the built brelvanth-cdm-studio.exe back: its PE header (x64, GUI subsystem,
// 1 MiB stack reserve), its import table (system DLLs only, no mingw runtime DLL, no
// load-time link to the WebView2 loader, no function newer than the first Windows 10)
// and its resources (all under 1033: the icon group, the version information, the
// manifest), the way Windows reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#ifndef CDM_APP_RELATIVE_PATH
#error "CDM_APP_RELATIVE_PATH: the application's path relative to this test's folder"
#endif

namespace {

// Checks the built program from the outside, without ever running it. The path is worked out from
// the folder of the test's own executable; the fixture then reads the file's bytes and maps the
// file as data, once for the whole suite. The header and import tests run parse over those bytes,
// the resource tests look things up through the mapped module, and the version test hands the path
// to the system's version functions. Since the tests only read the shared state, their order does
// not matter.
std::wstring app_path() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.resize(path.find_last_of(L"\\/") + 1);
    // Widens one char at a time without decoding, so the relative path from the build has to be
    // ASCII.
    for (const char* p = CDM_APP_RELATIVE_PATH; *p; ++p) path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    return path;
}

// Gives an empty vector when the file cannot be opened or read, so callers tell failure by
// emptiness.
std::vector<std::uint8_t> read_file(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    // One call reads the whole file, with its size in a DWORD, so the file has to be smaller than
    // 4 GiB. The vector is then cut to the bytes that really arrived.
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Reads a value at any offset. memcpy is used because fields in the file need not be aligned for
// T. A read past the end gives zero instead of failing, and parse depends on that: a zero ends its
// loops when a table is cut short.
template <class T>
T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The parts of the headers this test looks at, parsed from the file's bytes.
struct Pe {
    // The numbers stay zero when parse gives up early, so a file that is no PE image fails the
    // comparisons in the tests.
    std::uint16_t machine = 0;
    std::uint16_t magic = 0;
    std::uint16_t subsystem = 0;
    std::uint64_t stack_reserve = 0;
    std::vector<std::string> imported_dlls;                       // lower case
    // Each imported DLL has an entry, with an empty set if all its functions are imported by
    // ordinal.
    std::map<std::string, std::set<std::string>> imported_names;  // by DLL: the functions imported by name
};

// Walks from the DOS header to the PE signature, the COFF header, the optional header and the
// section table, then follows the import directory. It reports no error: whatever it did not reach
// keeps its default value, so tests that loop over imports must first check that there are some.
Pe parse(const std::vector<std::uint8_t>& f) {
    Pe pe;
    // The DOS header keeps the file offset of the PE signature at 0x3c.
    const auto nt = at<std::uint32_t>(f, 0x3c);
    if (at<std::uint32_t>(f, nt) != 0x00004550) return pe;  // "PE\0\0"
    const std::size_t coff = nt + 4;
    pe.machine = at<std::uint16_t>(f, coff);
    const auto sections = at<std::uint16_t>(f, coff + 2);
    const auto optional_size = at<std::uint16_t>(f, coff + 16);
    // The COFF header is 20 bytes long. Its field at 16, read just above, gives the size of the
    // optional header that follows.
    const std::size_t opt = coff + 20;
    pe.magic = at<std::uint16_t>(f, opt);
    // The offsets below hold for PE32+ only; in the 32-bit format the stack reserve is 4 bytes
    // wide and the data directories start earlier.
    if (pe.magic != 0x20b) return pe;
    pe.subsystem = at<std::uint16_t>(f, opt + 68);
    pe.stack_reserve = at<std::uint64_t>(f, opt + 72);
    // The data directories start at 112 and take 8 bytes each. Entry 1 is the import table, so its
    // address is at 120.
    const auto import_rva = at<std::uint32_t>(f, opt + 112 + 8 * 1);

    // Uses the size stated in the file, since the length of the optional header depends on how
    // many data directories it has.
    const std::size_t table = opt + optional_size;
    // Turns an address in the loaded image into an offset in the file. With a section at address
    // 0x3000 whose data starts at 0x1800 in the file, 0x3040 becomes 0x1800 + 0x40 = 0x1840.
    auto file_offset = [&](std::uint32_t rva) -> std::size_t {
        for (std::uint16_t i = 0; i < sections; ++i) {
            const std::size_t s = table + 40 * i;
            const auto va = at<std::uint32_t>(f, s + 12);
            const auto raw_size = at<std::uint32_t>(f, s + 16);
            const auto raw = at<std::uint32_t>(f, s + 20);
            const auto virtual_size = at<std::uint32_t>(f, s + 8);
            // Either size can be the larger one: the raw size is rounded up to the file alignment,
            // and the virtual size can include a tail that is not stored.
            if (rva >= va && rva < va + std::max(raw_size, virtual_size)) return raw + (rva - va);
        }
        // Zero means that no section holds the address. It cannot be mistaken for a real result,
        // as the file starts with its headers.
        return 0;
    };
    if (import_rva) {
        // Import descriptors are 20 bytes each and end with one that is all zero. The name's
        // address at 12 serves as the end mark.
        for (std::size_t d = file_offset(import_rva);; d += 20) {
            const auto name_rva = at<std::uint32_t>(f, d + 12);
            if (name_rva == 0) break;
            std::string name;
            for (std::size_t p = file_offset(name_rva); p < f.size() && f[p]; ++p)
                name.push_back(static_cast<char>(f[p]));
            // DLL names are not case-sensitive on Windows, so lower case lets the tests compare
            // them directly. The unsigned char matters, because tolower is undefined for negative
            // values.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            pe.imported_dlls.push_back(name);
            // The lookup table (the address table where there is none): 64-bit entries,
            // the top bit set for an import by ordinal, else the RVA of a hint and a name.
            const auto lookup_rva = at<std::uint32_t>(f, d) ? at<std::uint32_t>(f, d) : at<std::uint32_t>(f, d + 16);
            // Creates the entry even if no name follows, so a DLL imported only by ordinal is
            // still listed.
            auto& names = pe.imported_names[name];
            for (std::size_t t = file_offset(lookup_rva); t != 0 && t + 8 <= f.size(); t += 8) {
                const auto entry = at<std::uint64_t>(f, t);
                if (entry == 0) break;
                if (entry >> 63) continue;
                std::string function;
                // Skips the 2-byte hint in front of the name. The top bit is known to be clear
                // here, so the cast to 32 bits keeps the whole address.
                for (std::size_t p = file_offset(static_cast<std::uint32_t>(entry)) + 2; p < f.size() && f[p]; ++p)
                    function.push_back(static_cast<char>(f[p]));
                names.insert(function);
            }
        }
    }
    return pe;
}

class Executable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = read_file(app_path());
        // Mapped as data, the program runs no code and its own imports are not loaded, so the test
        // works even where the program could not start.
        module_ =
            LoadLibraryExW(app_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
    }

    // (type, id, language) of every resource.
    static std::vector<std::tuple<int, int, int>> resources() {
        std::vector<std::tuple<int, int, int>> out;
        struct Walk {
            std::vector<std::tuple<int, int, int>>* out;
            LPCWSTR type;
            LPCWSTR name;
        };
        Walk walk{&out, nullptr, nullptr};
        // Three nested enumerations go through types, names and languages. The callbacks are plain
        // function pointers and cannot capture, so the address of walk travels through the
        // LONG_PTR argument. Each returns TRUE, since FALSE would end its enumeration early.
        EnumResourceTypesW(
            module_,
            [](HMODULE m, LPWSTR type, LONG_PTR p) -> BOOL {
                auto* w = reinterpret_cast<Walk*>(p);
                w->type = type;
                EnumResourceNamesW(
                    m, type,
                    [](HMODULE m2, LPCWSTR type2, LPWSTR name, LONG_PTR p2) -> BOOL {
                        auto* w2 = reinterpret_cast<Walk*>(p2);
                        w2->name = name;
                        EnumResourceLanguagesW(
                            m2, type2, name,
                            [](HMODULE, LPCWSTR t, LPCWSTR n, WORD lang, LONG_PTR p3) -> BOOL {
                                auto* w3 = reinterpret_cast<Walk*>(p3);
                                // An integer id is stored in the pointer value itself. A resource
                                // named by text is recorded as -1, so it shows up as an unexpected
                                // id instead of being read as a number.
                                const int type_id =
                                    IS_INTRESOURCE(t) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(t)) : -1;
                                const int name_id =
                                    IS_INTRESOURCE(n) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(n)) : -1;
                                w3->out->emplace_back(type_id, name_id, lang);
                                return TRUE;
                            },
                            p2);
                        return TRUE;
                    },
                    p);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&walk));
        return out;
    }

    static std::vector<std::uint8_t> resource(int type, int id) {
        // Asks for US English, 0x09 + (1 << 10) = 1033, the language that the tests expect for all
        // resources. A missing resource gives an empty vector.
        HRSRC found = FindResourceExW(module_, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id),
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
        // Copies the data, so the result does not depend on how long the module stays mapped.
        return std::vector<std::uint8_t>(data, data + SizeofResource(module_, found));
    }

    static inline std::vector<std::uint8_t> bytes_;
    static inline HMODULE module_ = nullptr;
};

TEST_F(Executable, IsA64BitGuiProgramWithAOneMebibyteStack) {
    ASSERT_FALSE(bytes_.empty());
    const Pe pe = parse(bytes_);
    EXPECT_EQ(pe.machine, 0x8664);  // x64
    EXPECT_EQ(pe.magic, 0x20b);     // PE32+
    EXPECT_EQ(pe.subsystem, 2);     // Windows GUI: no console
    EXPECT_EQ(pe.stack_reserve, 1024u * 1024u);
}

TEST_F(Executable, NeedsNoMingwRuntimeAndLoadsTheWebViewLoaderOnlyAtRunTime) {
    const Pe pe = parse(bytes_);
    // An unreadable file gives an empty list, and the loop below would then pass without checking
    // anything.
    ASSERT_FALSE(pe.imported_dlls.empty());
    for (const auto& dll : pe.imported_dlls) {
        // Searches for a part of the name, as the runtime DLLs carry suffixes, for example
        // libgcc_s_seh-1.dll.
        EXPECT_EQ(dll.find("libgcc"), std::string::npos) << dll;
        EXPECT_EQ(dll.find("libstdc++"), std::string::npos) << dll;
        EXPECT_EQ(dll.find("libwinpthread"), std::string::npos) << dll;
        EXPECT_NE(dll, "webview2loader.dll");
    }
}

// The program starts on every Windows 10, the first release (1507) included: a function
// that came later is looked up at run time (with a fallback where it is missing),
// since one missing import keeps an executable from loading at all. The DLLs it
// imports are the system's own.
TEST_F(Executable, ImportsOnlySystemDllsAndNoFunctionNewerThanTheFirstWindows10) {
    const Pe pe = parse(bytes_);
    // The table is read, not merely empty.
    ASSERT_TRUE(pe.imported_names.count("kernel32.dll"));
    ASSERT_TRUE(pe.imported_names.at("kernel32.dll").count("GetProcAddress"));
    ASSERT_TRUE(pe.imported_names.count("user32.dll"));
    ASSERT_TRUE(pe.imported_names.at("user32.dll").count("CreateWindowExW"));

    // A list of what is allowed: a DLL that is not named here fails the test, even if it belongs
    // to Windows, until it is added.
    const std::set<std::string> system_dlls = {
        "advapi32.dll", "bcrypt.dll", "comctl32.dll", "dwmapi.dll",  "gdi32.dll",   "kernel32.dll", "msvcrt.dll",
        "mswsock.dll",  "ole32.dll",  "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",   "ws2_32.dll"};
    for (const auto& dll : pe.imported_dlls) EXPECT_TRUE(system_dlls.count(dll)) << dll << " is not a system DLL";

    // Windows 10 1607 and 1703 (user32, kernel32), and shcore (Windows 8.1), whose
    // functions the program looks up as well.
    const std::set<std::string> later = {
        "SetProcessDpiAwarenessContext",
        "AdjustWindowRectExForDpi",
        "GetDpiForWindow",
        "GetDpiForSystem",
        "GetSystemMetricsForDpi",
        "SystemParametersInfoForDpi",
        "EnableNonClientDpiScaling",
        "SetThreadDpiAwarenessContext",
        "GetThreadDpiAwarenessContext",
        "GetWindowDpiAwarenessContext",
        "AreDpiAwarenessContextsEqual",
        "SetThreadDescription",
        "GetThreadDescription",
        "GetDpiForMonitor",
        "SetProcessDpiAwareness",
    };
    // Only imports by name can be compared, because one by ordinal leaves no name in the map.
    for (const auto& [dll, names] : pe.imported_names) {
        EXPECT_NE(dll, "shcore.dll");
        for (const auto& name : names) EXPECT_FALSE(later.count(name)) << dll << " " << name << " is imported";
    }
}

TEST_F(Executable, HoldsTheIconGroupVersionAndManifestUnderEnglishUnitedStates) {
    // Must hold before the enumeration: Windows takes a null module as the running program, and
    // the resources listed would be those of the test itself.
    ASSERT_NE(module_, nullptr);
    std::map<int, std::set<int>> ids_by_type;
    for (const auto& [type, id, lang] : resources()) {
        EXPECT_EQ(lang, 1033) << "resource type " << type << " id " << id;
        ids_by_type[type].insert(id);
    }
    EXPECT_EQ(ids_by_type[14], (std::set<int>{32512}));  // RT_GROUP_ICON
    EXPECT_EQ(ids_by_type[3].size(), 6u);                // RT_ICON
    EXPECT_EQ(ids_by_type[16], (std::set<int>{1}));      // RT_VERSION
    EXPECT_EQ(ids_by_type[24], (std::set<int>{1}));      // RT_MANIFEST
    // Rules out further types. A missing type has to be caught by the checks above, since looking
    // it up with [] adds an empty entry that counts here.
    EXPECT_EQ(ids_by_type.size(), 4u);
}

TEST_F(Executable, IconGroupHoldsSixPngImagesOf32BitColour) {
    const auto group = resource(14, 32512);
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(at<std::uint16_t>(group, 0), 0);  // reserved
    EXPECT_EQ(at<std::uint16_t>(group, 2), 1);  // icons
    ASSERT_EQ(at<std::uint16_t>(group, 4), 6);
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    for (int i = 0; i < 6; ++i) {
        // The group starts with a 6-byte header, followed by 14 bytes for each image; the fourth
        // entry is at 6 + 14 * 3 = 48.
        const std::size_t e = 6 + 14 * i;
        // The size is stored in one byte, so 256 does not fit and is written as 0.
        const int width = group[e] == 0 ? 256 : group[e];
        const int height = group[e + 1] == 0 ? 256 : group[e + 1];
        EXPECT_EQ(width, sizes[i]) << "image " << i + 1;
        EXPECT_EQ(height, sizes[i]) << "image " << i + 1;
        EXPECT_EQ(at<std::uint16_t>(group, e + 6), 32) << "image " << i + 1;  // bits per pixel
        const auto size = at<std::uint32_t>(group, e + 8);
        // The group holds only descriptions. The image itself is a separate RT_ICON resource found
        // by this id, and its length must match the one stated here.
        const auto id = at<std::uint16_t>(group, e + 12);
        const auto image = resource(3, id);
        ASSERT_EQ(image.size(), size) << "image " << i + 1;
        const std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // 33 bytes are the 8-byte signature and the complete IHDR chunk: 4 for the length, 4 for
        // the type, 13 of data and 4 for the checksum. This keeps the reads below, up to offset
        // 25, inside the image.
        ASSERT_GE(image.size(), 33u);
        EXPECT_EQ(std::memcmp(image.data(), png_signature, 8), 0) << "image " << i + 1;
        // PNG stores numbers with the high byte first, unlike the icon group: 00 00 01 00 is 256.
        // The bytes are widened before the shift so that a high bit cannot reach the sign of an
        // int.
        auto big_endian = [&](std::size_t o) {
            return (std::uint32_t{image[o]} << 24) | (std::uint32_t{image[o + 1]} << 16) |
                   (std::uint32_t{image[o + 2]} << 8) | image[o + 3];
        };
        EXPECT_EQ(big_endian(16), static_cast<std::uint32_t>(sizes[i]));  // IHDR width
        EXPECT_EQ(big_endian(20), static_cast<std::uint32_t>(sizes[i]));  // IHDR height
        EXPECT_EQ(image[24], 8) << "bit depth, image " << i + 1;
        EXPECT_EQ(image[25], 6) << "colour type RGBA, image " << i + 1;
    }
}

std::wstring version_string(const std::vector<std::uint8_t>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The string table's key is the language 0000 followed by the code page 04B0 in hex, the same
    // pair that the translation entry is checked for below.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value) return L"<absent>";
    // For strings the length is in characters and includes the closing NUL, which is dropped here.
    return std::wstring(static_cast<const wchar_t*>(value), length ? length - 1 : 0);
}

TEST_F(Executable, VersionInformationNamesTheProduct) {
    const std::wstring path = app_path();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into info, so info has to stay alive and unchanged while it is
    // used.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor one.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"CompanyName", L"taverlund"}, {L"FileDescription", L"Brelvanth CDM Studio"},
        {L"FileVersion", L"1.0.0"},     {L"ProductName", L"Brelvanth CDM Studio"},
        {L"ProductVersion", L"1.0.0"},
    };
    for (const auto& [name, expected] : strings)
        EXPECT_EQ(version_string(info, name), expected) << static_cast<const void*>(name);

    DWORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // Here the length is in bytes: 4 are exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x0000);  // language neutral
    EXPECT_EQ(HIWORD(*translation), 0x04B0);  // code page 1200, UTF-16
}

TEST_F(Executable, ManifestOnlyDependsOnCommonControlsSix) {
    const auto raw = resource(24, 1);
    // The checks below search the raw text, so attributes have to be written exactly like this,
    // with double quotes and no spaces around the equals sign.
    const std::string manifest(raw.begin(), raw.end());
    for (const char* wanted : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "type=\"win32\"",
                               "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    for (const char* unwanted : {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "trustInfo", "compatibility"})
        EXPECT_EQ(manifest.find(unwanted), std::string::npos) << unwanted;
    // One dependency, one assembly identity.
    std::size_t identities = 0;
    // Moves one character past each match, otherwise the next search would find the same one
    // again.
    for (std::size_t at = 0; (at = manifest.find("<assemblyIdentity", at)) != std::string::npos; ++at) ++identities;
    EXPECT_EQ(identities, 1u);
}

}  // namespace
