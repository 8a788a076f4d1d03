// Compact JSON writer for command results and failure values.
//
// Output has no white space between tokens. Members and elements come out in the
// order they are written. Strings are escaped minimally (quote, backslash and the
// control characters; everything else, the solidus and non-ASCII included, is copied
// unchanged). Integers of any width come out as plain decimal digits. Doubles come
// out as the shortest digit string that reads back as the same value: in plain
// notation from 1e-5 up to (not including) 1e16 with one fractional zero on whole
// values (145000.0, 0.0, 0.001234), in exponent form outside it (1e+16, 1.5e-7),
// and as null when not finite.
//
// A string that is not valid UTF-8 cannot be written as JSON: string() records an
// error (see ok()/error()), after which the text is incomplete and must not be used.
// string_lossy() writes such text with each invalid byte replaced by U+FFFD, for
// texts that must go out anyway (failure values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdm::bridge {

class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Writes a member name; the next value written is that member's value.
    void key(std::string_view name);

    void string(std::string_view text);
    void string_lossy(std::string_view text);
    void boolean(bool value);
    void null();
    void int64(std::int64_t value);
    void uint64(std::uint64_t value);
    void uint128(unsigned __int128 value);
    void float64(double value);

    // True while every string written so far was valid UTF-8.
    bool ok() const { return error_.empty(); }
    // The first error, empty when ok().
    const std::string& error() const { return error_; }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    std::string error_;
    // One entry per open object/array: true while it has no element yet.
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Appends the digits of a double laid out as described above (non-finite as "null").
void append_double(std::string& out, double value);
// Appends the decimal digits of a 128-bit unsigned integer.
void append_uint128(std::string& out, unsigned __int128 value);

// `text` as a JSON string value, invalid UTF-8 replaced by U+FFFD.
std::string json_string(std::string_view text);

// Results that are plain text are answered as a JSON string.
inline void write_json(JsonWriter& w, const std::string& text) { w.string(text); }

}  // namespace cdm::bridge
