// The JSON writer: a document of strings, numbers, literals, arrays and objects
// drawn from the input is written, then read back with the JSON reader (nlohmann)
// and compared with what was written: strings byte for byte, doubles to the bit
// (non-finite ones as null), members in order. A string that is not UTF-8 makes the
// writer report the offset of its first bad byte; lossy strings and member names
// read back with each byte that begins no UTF-8 sequence replaced by U+FFFD.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/json_writer.hpp"
#include "check.hpp"

namespace {

using cdm::bridge::JsonWriter;
using cdm::fuzz::bytewise_repaired_utf8;
using cdm::fuzz::first_invalid_utf8;
using Json = nlohmann::ordered_json;

// The layout the writer promises for a finite double, and its exact read-back.
void check_double_text(double value) {
    std::string text;
    cdm::bridge::append_double(text, value);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(text == "null");
        return;
    }
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16);
    FUZZ_CHECK((text.find('e') == std::string::npos) == plain);
    if (plain) FUZZ_CHECK(text.find('.') != std::string::npos);  // whole values keep ".0"
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    FUZZ_CHECK(end == text.c_str() + text.size());
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(value));
}

void check_uint128_text(unsigned __int128 value) {
    std::string text;
    cdm::bridge::append_uint128(text, value);
    FUZZ_CHECK(!text.empty() && text.size() <= 39);
    FUZZ_CHECK(text.size() == 1 || text[0] != '0');
    unsigned __int128 back = 0;
    for (const char c : text) {
        FUZZ_CHECK(c >= '0' && c <= '9');
        back = back * 10 + static_cast<unsigned>(c - '0');
    }
    FUZZ_CHECK(back == value);
}

// No white space between tokens (inside strings it may stand as it is).
bool compact(const std::string& text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            return false;
        }
    }
    return !in_string;
}

struct Document {
    explicit Document(FuzzedDataProvider& in) : in(in) {}

    FuzzedDataProvider& in;
    JsonWriter writer;
    std::size_t bad_offset = std::string::npos;  // of the first string() that was not UTF-8
    int values = 0;

    Json value(int depth) {
        ++values;
        const int kind = in.ConsumeIntegralInRange(0, depth < 6 && values < 200 ? 10 : 8);
        switch (kind) {
            case 0: {
                const std::string s = in.ConsumeRandomLengthString(48);
                writer.string(s);
                const std::size_t bad = first_invalid_utf8(s);
                if (bad != std::string::npos && bad_offset == std::string::npos) bad_offset = bad;
                return s;  // unused once the writer has failed
            }
            case 1: {
                const std::string s = in.ConsumeRandomLengthString(48);
                writer.string_lossy(s);
                return bytewise_repaired_utf8(s);
            }
            case 2: {
                const double d = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
                check_double_text(d);
                writer.float64(d);
                return std::isfinite(d) ? Json(d) : Json(nullptr);
            }
            case 3: {
                // Doubles of everyday sizes, amounts and ratios among them.
                const double d = static_cast<double>(in.ConsumeIntegral<std::int32_t>()) /
                                 static_cast<double>(in.ConsumeIntegralInRange<std::uint32_t>(1, 1u << 20));
                check_double_text(d);
                writer.float64(d);
                return d;
            }
            case 4: {
                const auto v = in.ConsumeIntegral<std::int64_t>();
                writer.int64(v);
                return v;
            }
            case 5: {
                const auto v = in.ConsumeIntegral<std::uint64_t>();
                writer.uint64(v);
                return v;
            }
            case 6: {
                const auto hi = in.ConsumeIntegral<std::uint64_t>();
                const auto lo = in.ConsumeIntegral<std::uint64_t>();
                const unsigned __int128 v = (static_cast<unsigned __int128>(hi) << 64) | lo;
                check_uint128_text(v);
                writer.uint128(v);
                // The reader keeps what fits 64 bits as an integer, the rest as a double.
                return hi == 0 ? Json(lo) : Json(static_cast<double>(v));
            }
            case 7: {
                const bool b = in.ConsumeBool();
                writer.boolean(b);
                return b;
            }
            case 8: writer.null(); return nullptr;
            case 9: {
                Json array = Json::array();
                writer.begin_array();
                for (int n = in.ConsumeIntegralInRange(0, 6); n > 0 && in.remaining_bytes() > 0; --n)
                    array.push_back(value(depth + 1));
                writer.end_array();
                return array;
            }
            default: {
                Json object = Json::object();
                writer.begin_object();
                for (int n = in.ConsumeIntegralInRange(0, 6), i = 0; i < n && in.remaining_bytes() > 0; ++i) {
                    // Numbered, so that no two members share a name.
                    const std::string name = std::to_string(i) + ":" + in.ConsumeRandomLengthString(24);
                    writer.key(name);
                    object[bytewise_repaired_utf8(name)] = value(depth + 1);
                }
                writer.end_object();
                return object;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Document doc(in);
    const Json expected = doc.value(0);

    if (doc.bad_offset != std::string::npos) {
        FUZZ_CHECK(!doc.writer.ok());
        FUZZ_CHECK(doc.writer.error() == "invalid UTF-8 in a string at byte offset " + std::to_string(doc.bad_offset));
        return 0;
    }
    FUZZ_CHECK(doc.writer.ok());
    const std::string& text = doc.writer.text();
    FUZZ_CHECK(compact(text));
    Json back;
    try {
        back = Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "the reader refused the writer's text: %s\n%s\n", e.what(), text.c_str());
        FUZZ_CHECK(false);
    }
    if (back != expected)
        std::fprintf(stderr, "written: %s\nread back: %s\nexpected: %s\n", text.c_str(), back.dump().c_str(),
                     expected.dump().c_str());
    FUZZ_CHECK(back == expected);
    // The reader's own compact form of the value (strings re-escaped as it likes)
    // agrees too: nothing of the writer's text was left unread or read twice.
    FUZZ_CHECK(Json::parse(back.dump()) == expected);
    return 0;
}
