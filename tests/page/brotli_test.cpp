/*
 * Checks that brotli_decode gives a result only for one complete stream with nothing after it,
 * using the stream embedded for the page and streams made by the test encoder.
 */
#include <gtest/gtest.h>

#include "page/asset_map.hpp"
#include "test_support.hpp"

namespace cdm::page {
namespace {

TEST(BrotliDecode, DecodesOneCompleteStreamOnly) {
    const std::vector<std::uint8_t> page = config::test::read_file(CDM_PAGE_SOURCE);
    const auto stored = embedded_assets().find("/index.html");
    ASSERT_TRUE(stored.has_value());
    const std::vector<std::uint8_t> good(stored->begin(), stored->end());

    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0x00);

    EXPECT_EQ(brotli_decode(good), page);
    EXPECT_FALSE(brotli_decode(truncated).has_value());
    EXPECT_FALSE(brotli_decode(trailing).has_value());
    EXPECT_FALSE(brotli_decode({}).has_value());
    EXPECT_FALSE(brotli_decode(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}).has_value());
}

TEST(BrotliDecode, GrowsFarPastTheCompressedLength) {
    // A mebibyte of zeros packs into very few bytes, so an output size guessed from the input
    // length would fall far short. Empty text still encodes to a non-empty stream, and must decode
    // to a present but empty result.
    const std::string zeros(1 << 20, '\0');
    const std::string empty;
    for (const std::string* text : {&zeros, &empty}) {
        const auto stream = config::test::brotli_encode(*text);
        ASSERT_FALSE(stream.empty());
        const auto decoded = brotli_decode(stream);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(config::test::text_of(*decoded), *text);
    }
}

}  // namespace
}  // namespace cdm::page
