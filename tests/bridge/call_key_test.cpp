/*
 * Checks the text form of call keys: Z85 turns each four bytes into five characters, so sixteen
 * bytes give a key of twenty. Keys built from known bytes pin the text and the comparison exactly,
 * while drawn keys are checked for length, alphabet, matching themselves and differing from one
 * another.
 */
#include <gtest/gtest.h>

#include <set>

#include "bridge/call_key.hpp"

namespace cdm::bridge {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
    // Both ends of a group's range: zero still fills five characters, and 0xFFFFFFFF has the
    // base-85 digits 82, 23, 54, 12, 0, which spell "%nSc0".
    const std::uint8_t extremes[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(extremes), "00000%nSc0");
}

TEST(CallKeyTest, DrawsTwentyZ85CharactersThatDifferPerDraw) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const CallKey key = CallKey::draw();
        ASSERT_EQ(key.text().size(), 20u);
        EXPECT_EQ(key.text().find_first_not_of(alphabet), std::string_view::npos);
        EXPECT_TRUE(key.matches(key.text()));
        seen.emplace(key.text());
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(CallKeyTest, MatchesOnlyTheSameText) {
    const std::array<std::uint8_t, 16> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                             0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    const CallKey key = CallKey::from_bytes(bytes);
    EXPECT_EQ(key.text(), "HelloWorldHelloWorld");
    // The last row gives its length, 21, so that the NUL stays in the candidate; without it the
    // string would end at the NUL and equal the key.
    const struct {
        std::string candidate;
        bool match;
    } table[] = {
        {"HelloWorldHelloWorld", true},
        {"HelloWorldHelloWorlD", false},
        {"helloWorldHelloWorld", false},
        {"HelloWorldHelloWorl", false},
        {"HelloWorldHelloWorldd", false},
        {"", false},
        {std::string("HelloWorldHelloWorld\0", 21), false},
    };
    for (const auto& row : table) EXPECT_EQ(key.matches(row.candidate), row.match) << row.candidate;
}

}  // namespace
}  // namespace cdm::bridge
