#include "os/windows/win32.hpp"

#include <cstdio>
#include <cwchar>

#include "text/utf.hpp"

namespace cdm::os::win32 {

// wchar_t is UTF-16 on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace {

// Below this length every path works without the "\\?\" prefix (folders allow 12
// characters less than MAX_PATH, for an 8.3 name inside).
constexpr std::size_t classic_path_limit = MAX_PATH - 12;

bool starts_with(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A UTF-8 path as UTF-16; nothing when it holds a NUL or is not UTF-8.
std::optional<std::wstring> path_widened(std::string_view utf8_path) {
    if (utf8_path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::optional<std::u16string> utf16 = text::utf8_to_utf16(utf8_path);
    if (!utf16) return std::nullopt;
    return std::wstring(utf16->begin(), utf16->end());
}

// The system's message for a code, without its final line break and full stop; empty
// when it has none.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view message(buffer != nullptr ? buffer : L"", length);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.remove_suffix(1);
    std::string text = narrow(message);
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

// GetFullPathNameW's answer for `path` (not empty); nothing when it fails.
std::optional<std::wstring> system_full_path(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The current folder may change between two calls and need more room: ask again.
    for (int attempt = 0; needed != 0 && attempt < 4; ++attempt) {
        std::wstring full(needed, L'\0');
        const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
        if (written == 0) return std::nullopt;
        if (written < needed) {
            full.resize(written);
            return full;
        }
        needed = written;
    }
    return std::nullopt;
}

// A full path with the "\\?\" prefix, which takes it literally and past the classic
// limit; device paths ("\\.\", "\\?\") are kept as they are.
std::wstring extended(std::wstring full) {
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) return full;
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

}  // namespace

std::optional<std::wstring> wide_path(std::string_view utf8_path) {
    std::optional<std::wstring> wide = path_widened(utf8_path);
    if (!wide || wide->size() < classic_path_limit || starts_with(*wide, L"\\\\?\\")) return wide;
    // GetFullPathNameW resolves "." and "..", makes "/" into "\" and a relative path
    // absolute, which the prefix requires.
    std::optional<std::wstring> full = system_full_path(*wide);
    if (!full) return wide;
    return extended(std::move(*full));
}

std::optional<std::wstring> full_path(std::string_view utf8_path) {
    std::optional<std::wstring> wide = path_widened(utf8_path);
    if (!wide || wide->empty()) return std::nullopt;
    // The prefix tells the system to take the rest as it is: no normalisation.
    if (starts_with(*wide, L"\\\\?\\")) return wide;
    std::optional<std::wstring> full = system_full_path(*wide);
    if (!full || full->size() < classic_path_limit) return full;
    return extended(std::move(*full));
}

void narrow(std::wstring_view wide, std::string& out) {
    // Most names are ASCII: copied as they are, without a conversion buffer.
    out.clear();
    for (const wchar_t c : wide) {
        if (c >= 0x80) {
            out = text::utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
            return;
        }
        out.push_back(static_cast<char>(c));
    }
}

std::string narrow(std::wstring_view wide) {
    std::string out;
    narrow(wide, out);
    return out;
}

std::wstring widen(std::string_view utf8) {
    std::optional<std::u16string> utf16 = text::utf8_to_utf16(utf8);
    if (!utf16) utf16 = text::utf8_to_utf16(text::to_utf8_lossy(utf8));
    return utf16 ? std::wstring(utf16->begin(), utf16->end()) : std::wstring();
}

std::string describe_error(DWORD code) {
    std::string message = system_message(code);
    return message.empty() ? "error " + std::to_string(code) : message;
}

std::string describe_with_code(DWORD code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string message = system_message(code);
    return message.empty() ? std::string("error ") + hex : message + " (" + hex + ")";
}

}  // namespace cdm::os::win32
