// Prints the text of every window inside the visible top-level window titled "Error",
// one line each (UTF-8, line feeds inside a text written as \n), for
// missing_runtime_test.sh, which reads the dialog's paragraphs and link with it.
// Exits 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <string>

#include "text/utf.hpp"

namespace {

// UTF-16 as UTF-8, by the core's conversion.
std::string narrow(std::wstring_view w) {
    return cdm::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
    const LRESULT length = SendMessageW(child, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(SendMessageW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::string line;
    for (char c : narrow(text)) {
        if (c == '\r') continue;
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    std::printf("%s\n", line.c_str());
    return TRUE;
}

}  // namespace

int wmain() {
    HWND dialog = FindWindowW(nullptr, L"Error");
    if (!dialog || !IsWindowVisible(dialog)) return 1;
    EnumChildWindows(dialog, print_child, 0);
    return 0;
}
