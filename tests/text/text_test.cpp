// Percent-decoding, UTF-8 checks and UTF-8 <-> UTF-16, shared by the page resolver,
// the transport and the Windows seams.
#include "text/utf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cdm::text {
namespace {

// An escape needs two hex digits; anything else stays as written. In "%%41" the first percent sign
// is kept and decoding resumes at the next character, giving "%A". The "%00x" result is built with
// an explicit length because it starts with a zero byte.
TEST(Text, PercentDecodeKeepsWhatIsNotAnEscape) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"%69ndex", "index"},   {"a%2Fb", "a/b"}, {"%2f", "/"},     {"%", "%"},
        {"%4", "%4"},           {"%zz", "%zz"},   {"%%41", "%A"},   {"%00x", std::string("\0x", 2)},
        {"%C3%A9", "\xC3\xA9"}, {"100%", "100%"}, {"%4%41", "%4A"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// Each maximal invalid subpart becomes one U+FFFD. In ED A0 80, A0 cannot follow ED, so all three
// bytes are replaced singly; in E2 82 the start is well formed but cut short, so both bytes share
// one replacement.
TEST(Text, Utf8ChecksAndLossyRepair) {
    const struct {
        std::string in;
        bool valid;
        std::string lossy;
    } cases[] = {
        {"plain", true, "plain"},
        {"\xE2\x82\xB9 \xE6\x96\x87", true, "\xE2\x82\xB9 \xE6\x96\x87"},
        {"\xF0\x9F\x93\x84", true, "\xF0\x9F\x93\x84"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"a\xE2\x82", false, "a\xEF\xBF\xBD"},  // truncated: one maximal subpart
        {"\xFF", false, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_utf8(c.in), c.valid) << c.in;
        EXPECT_EQ(to_utf8_lossy(c.in), c.lossy) << c.in;
    }
}

// The directions differ: to UTF-16 is strict and gives no value for bad input, while back to UTF-8
// repairs it.
TEST(Text, Utf16RoundTripsAndRefusesWhatIsNotUtf8) {
    const std::vector<std::string> texts = {"", "dossi\xC3\xA9", "\xE2\x82\xB9 \xE6\x96\x87\xE6\x9B\xB8",
                                            "\xF0\x9F\x93\x84.pdf", std::string("a\0b", 3)};
    for (const auto& t : texts) {
        const auto wide = utf8_to_utf16(t);
        ASSERT_TRUE(wide.has_value()) << t;
        EXPECT_EQ(utf16_to_utf8(*wide), t);
    }
    // U+1F4C4 minus 0x10000 is 0xF4C4; its upper bits 0x3D give D83D and its low ten bits 0xC4
    // give DCC4.
    EXPECT_EQ(*utf8_to_utf16("\xF0\x9F\x93\x84"), (std::u16string{0xD83D, 0xDCC4}));
    EXPECT_EQ(*utf8_to_utf16("\xC3\xA9"), std::u16string(1, 0xE9));
    EXPECT_FALSE(utf8_to_utf16("\xC3").has_value());
    EXPECT_FALSE(utf8_to_utf16("\xED\xA0\x80").has_value());
    // Unpaired surrogates, as a file name on Windows may hold them.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    // A low surrogate with nothing before it, then a high one at the end of the text: each becomes
    // one U+FFFD.
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace cdm::text
