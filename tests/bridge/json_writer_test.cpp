// The compact JSON writer: number layout, string escapes, structure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "bridge/json_writer.hpp"

namespace cdm::bridge {
namespace {

TEST(JsonWriterNumbers, DoublesShortestRoundTripInPlainOrExponentForm) {
    const struct {
        double value;
        const char* text;
    } table[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {145000.0, "145000.0"},
        {5000000.0, "5000000.0"},
        {26100.0, "26100.0"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {123.456, "123.456"},
        {0.001234, "0.001234"},
        // Plain range starts at 1e-5 ...
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {9.99e-6, "9.99e-6"},
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        // ... and ends before 1e16.
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1234567.125, "1234567.125"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.2345e16, "1.2345e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1e21, "1e+21"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& row : table) {
        JsonWriter w;
        w.float64(row.value);
        EXPECT_EQ(w.text(), row.text);
        // NaN and the infinities have no JSON number and are written as null, which strtod cannot
        // read back, so only finite values make the round trip.
        if (std::isfinite(row.value)) {
            EXPECT_EQ(std::strtod(w.text().c_str(), nullptr), row.value) << row.text;
        }
    }
}

// The 128-bit rows cross the 64-bit border: 1 << 64 is one more than the largest uint64, and ~0 is
// 2^128 - 1 with its 39 digits. A writer that narrowed the value to 64 bits would print 0 for the
// first of them.
TEST(JsonWriterNumbers, IntegersOfEveryWidthInFull) {
    const struct {
        void (*write)(JsonWriter&);
        const char* text;
    } table[] = {
        {[](JsonWriter& w) { w.uint64(0); }, "0"},
        {[](JsonWriter& w) { w.uint64(36); }, "36"},
        {[](JsonWriter& w) { w.uint64(std::numeric_limits<std::uint64_t>::max()); }, "18446744073709551615"},
        {[](JsonWriter& w) { w.int64(-1); }, "-1"},
        {[](JsonWriter& w) { w.int64(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
        {[](JsonWriter& w) { w.uint128(0); }, "0"},
        {[](JsonWriter& w) { w.uint128(4); }, "4"},
        {[](JsonWriter& w) { w.uint128(static_cast<unsigned __int128>(1) << 64); }, "18446744073709551616"},
        {[](JsonWriter& w) { w.uint128(~static_cast<unsigned __int128>(0)); },
         "340282366920938463463374607431768211455"},
    };
    for (const auto& row : table) {
        JsonWriter w;
        row.write(w);
        EXPECT_EQ(w.text(), row.text);
    }
}

TEST(JsonWriterStrings, EscapesOnlyWhatJsonRequires) {
    const struct {
        std::string in;
        std::string out;
    } table[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"\"quoted\"", R"("\"quoted\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a/b</script>", R"("a/b</script>")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x0b\x0e\x1f", 5), R"("\u0000\u0001\u000b\u000e\u001f")"},
        {" \x7F~", "\" \x7F~\""},
        {"D\xC3\xBCsseldorf \xE2\x82\xAC \xF0\x9F\x98\x80", "\"D\xC3\xBCsseldorf \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8 line separator", "\"\xE2\x80\xA8 line separator\""},
    };
    for (const auto& row : table) {
        JsonWriter w;
        w.string(row.in);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(w.text(), row.out);
        // For valid text the free function must give exactly what the writer gives; the two differ
        // only in how they treat invalid UTF-8, which the next test covers.
        EXPECT_EQ(json_string(row.in), row.out);
    }
}

// Two ways to handle the same bad bytes: the writer records an error, and json_string puts U+FFFD
// (EF BF BD) in place of each bad byte, so the cut-off E2 82 becomes two of them. In the last row
// the quote after the cut sequence is not swallowed with it but kept and escaped.
TEST(JsonWriterStrings, InvalidUtf8IsAnErrorOrReplaced) {
    const struct {
        std::string in;
        std::size_t offset;
        std::string lossy;
    } table[] = {
        {"ab\xFF", 2, "\"ab\xEF\xBF\xBD\""},
        {"\xC0\x80", 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong NUL
        {"x\xED\xA0\x80", 1, "\"x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                // surrogate
        {"\xF4\x90\x80\x80", 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
        {"\xE2\x82", 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // cut short
        {"\xE2\x82\"", 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\\\"\""},
    };
    // The bad string comes second in an array to show that the reported offset counts from the
    // start of that string, not of the output: "ab\xFF" gives 2 although "fine" was written before
    // it. Closing the array afterwards must not clear the error.
    for (const auto& row : table) {
        JsonWriter w;
        w.begin_array();
        w.string("fine");
        w.string(row.in);
        w.end_array();
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(w.error(), "invalid UTF-8 in a string at byte offset " + std::to_string(row.offset));
        EXPECT_EQ(json_string(row.in), row.lossy);
    }
}

// Commas are the writer's job: one goes before each later element or member, also after an empty
// {} or [], and none between a key and its value. The order of the calls is the order of the
// output, so "z" stays before "a".
TEST(JsonWriterStructure, CompactWithMembersInWrittenOrder) {
    JsonWriter w;
    w.begin_object();
    w.key("z");
    w.boolean(true);
    w.key("a");
    w.begin_array();
    w.null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.int64(-3);
    w.begin_object();
    // Keys go through the same escaping as string values.
    w.key("k\"ey");
    w.float64(0.5);
    w.key("n");
    w.boolean(false);
    w.end_object();
    w.end_array();
    w.key("s");
    w.string("v");
    w.end_object();
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.text(), R"({"z":true,"a":[null,{},[],-3,{"k\"ey":0.5,"n":false}],"s":"v"})");
}

}  // namespace
}  // namespace cdm::bridge
