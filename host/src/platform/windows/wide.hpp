// UTF-8 <-> UTF-16 at the edge of the Win32 and WebView2 calls.
#pragma once

#include <string>
#include <string_view>

namespace cdm::win {

// Ill-formed input becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code, in UTF-8, without its line end; with the
// code in hexadecimal.
std::string describe_error(unsigned long code);

}  // namespace cdm::win
