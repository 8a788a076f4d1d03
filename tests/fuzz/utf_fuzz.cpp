// UTF-8 <-> UTF-16 (the Windows seams' strings), the lossy UTF-8 repair and
// percent-decoding, against reference conversions written here.
//
// The first input byte picks the reading of the rest: even, bytes as UTF-8 text;
// odd, pairs of bytes as UTF-16 code units (little-endian).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "text/utf.hpp"

namespace {

using cdm::fuzz::well_formed_utf8;

// Takes a code point up to U+10FFFF and does not reject surrogates, which would come out as three
// ill-formed bytes. The caller has to pair or replace them first, as reference_utf8 does.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+FFFD, for example, splits into 0xF, 0x3F and 0x3D and gives EF BF BD.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Well-formed UTF-8 to UTF-16, by code point.
std::u16string reference_utf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte alone sets the length, and the continuation bytes are read without a
        // bounds check. That holds only for well-formed input, so check_utf8_text calls this after
        // validity is established.
        const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten,
            // 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 | ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

bool high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 with every unpaired surrogate replaced by U+FFFD.
std::u16string repaired(std::u16string_view u) {
    std::u16string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // A high surrogate as the last unit has no partner and falls through to the replacement.
        if (high(u[i]) && i + 1 < u.size() && low(u[i + 1])) {
            out += u[i];
            out += u[++i];
        } else if (high(u[i]) || low(u[i])) {
            // Only this unit is consumed, so in D800 D83D DE00 the first becomes U+FFFD and the
            // pair after it survives.
            out += u'\xFFFD';
        } else {
            out += u[i];
        }
    }
    return out;
}

// Pairs surrogates by the same rule as repaired(); check_utf16_text relies on the two agreeing
// when it converts back.
std::string reference_utf8(std::u16string_view u) {
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (high(u[i]) && i + 1 < u.size() && low(u[i + 1])) {
            // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u[i]) - 0xD800) << 10) + (u[i + 1] - 0xDC00));
            ++i;
        } else if (high(u[i]) || low(u[i])) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u[i]);
        }
    }
    return out;
}

void check_utf8_text(std::string_view bytes) {
    namespace text = cdm::text;
    const bool valid = well_formed_utf8(bytes);
    FUZZ_CHECK(text::is_utf8(bytes) == valid);

    const auto utf16 = text::utf8_to_utf16(bytes);
    FUZZ_CHECK(utf16.has_value() == valid);
    if (utf16) {
        FUZZ_CHECK(*utf16 == reference_utf16(bytes));
        // Well-formed UTF-8 holds no surrogates, so the round trip must lose nothing.
        FUZZ_CHECK(text::utf16_to_utf8(*utf16) == bytes);
    }

    const std::string lossy = text::to_utf8_lossy(bytes);
    FUZZ_CHECK(lossy == cdm::fuzz::repaired_utf8(bytes));
    FUZZ_CHECK(well_formed_utf8(lossy));
    // A repair always changes the text, because it puts a well-formed U+FFFD where ill-formed
    // bytes stood.
    FUZZ_CHECK((lossy == bytes) == valid);
    FUZZ_CHECK(text::to_utf8_lossy(lossy) == lossy);
    // Every replaced subpart is at least one byte and becomes three.
    FUZZ_CHECK(lossy.size() <= 3 * bytes.size());

    // Percent-decoding: the inverse of encoding every byte; never longer; no '%', no change.
    FUZZ_CHECK(text::percent_decode(cdm::fuzz::percent_encode_all(bytes)) == bytes);
    // Here the input may hold broken escapes such as a lone '%', so only general properties are
    // checked, not an exact result.
    const std::string decoded = text::percent_decode(bytes);
    FUZZ_CHECK(decoded.size() <= bytes.size());
    if (bytes.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == bytes);
}

void check_utf16_text(std::u16string_view units) {
    namespace text = cdm::text;
    const std::string utf8 = text::utf16_to_utf8(units);
    FUZZ_CHECK(utf8 == reference_utf8(units));
    FUZZ_CHECK(well_formed_utf8(utf8));
    const auto back = text::utf8_to_utf16(utf8);
    FUZZ_CHECK(back.has_value());
    // Compared with the repaired units, since an unpaired surrogate became U+FFFD on the way to
    // UTF-8.
    FUZZ_CHECK(*back == repaired(units));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A one-byte input leaves this empty, so the empty string is checked too.
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        check_utf8_text(rest);
    } else {
        std::u16string units;
        // An odd last byte is dropped: five bytes make two units. The low byte comes first, so 3D
        // D8 reads as D83D.
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                           (static_cast<unsigned char>(rest[i + 1]) << 8));
        check_utf16_text(units);
    }
    return 0;
}
