/*
 * Converts text between UTF-8 and UTF-16 through the shared text helpers, and words system error
 * codes by passing the system's wide message through the same conversion.
 */
#include "platform/windows/wide.hpp"

#include <windows.h>

#include <cstdio>

#include "text/utf.hpp"

namespace cdm::win {

// wchar_t is UTF-16 on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring widen(std::string_view utf8) {
    auto wide = text::utf8_to_utf16(utf8);
    // Only input the strict conversion refuses is repaired and converted again.
    if (!wide) wide = text::utf8_to_utf16(text::to_utf8_lossy(utf8));
    return wide ? std::wstring(wide->begin(), wide->end()) : std::wstring();
}

std::string narrow(std::wstring_view utf16) {
    const std::u16string units(utf16.begin(), utf16.end());
    return text::utf16_to_utf8(units);
}

std::string describe_error(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a new buffer's address in `text`, hence the cast;
    // LocalFree must release it.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        std::wstring_view message(text, n);
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
            message.remove_suffix(1);
        out = narrow(message);
    }
    if (text) LocalFree(text);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    // Code 5 ends in "(0x00000005)"; a code without a message gives "error 0x…" alone.
    return out.empty() ? std::string("error ") + hex : out + " (" + hex + ")";
}

}  // namespace cdm::win
