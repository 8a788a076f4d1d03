// Text helpers shared by the page resolver, the transport and the platform seams:
// percent-decoding, UTF-8 checking, UTF-8 <-> UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cdm::text {

// Appends the UTF-8 form of a code point (at most U+10FFFF; a surrogate's code point
// is written as its three bytes, which the caller rules out where it matters).
void append_utf8(std::string& out, char32_t c);

// The value of a hexadecimal digit, or -1.
int hex_value(char c);

// Percent-decodes to bytes; a '%' not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// The UTF-8 sequence at the start of `bytes` (not empty): its length when it is
// well-formed, else the negated length of its maximal ill-formed subpart (at least 1).
int utf8_sequence(std::string_view bytes);

// Replaces every byte sequence that is not UTF-8 by U+FFFD, one per maximal
// ill-formed subpart.
std::string to_utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

// UTF-8 to UTF-16; nothing when the input is not well-formed UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace cdm::text
