/*
 * Builds JSON by appending straight to one string, with no tree in between. Each value method
 * first calls before_value(), which places the comma from two pieces of shared state: the first_
 * stack and the after_key_ flag that key() raises. Layout of strings and doubles sits in free
 * functions that know nothing of nesting. The caller must pair each begin with its end and follow
 * each key with one value, since the writer checks neither.
 */
#include "bridge/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text/utf.hpp"

namespace cdm::bridge {
namespace {

// Writes `text` quoted and escaped. With `lossy`, invalid bytes become U+FFFD;
// without it, returns the offset of the first invalid byte (npos when valid) and
// leaves `out` as it was.
std::size_t append_string(std::string& out, std::string_view text, bool lossy) {
    static constexpr char hex[] = "0123456789abcdef";
    // The rollback point: a strict failure cuts `out` back to here, removing the opening quote and
    // any part already copied.
    const std::size_t mark = out.size();
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t run = 0;  // start of the pending run of bytes copied unchanged
    auto flush = [&](std::size_t upto) { out.append(text.data() + run, upto - run); };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const int len = text::utf8_sequence(text.substr(i));
            if (len > 0) {
                // A well-formed sequence just extends the pending run, so it is copied whole with
                // its neighbours.
                i += static_cast<std::size_t>(len);
                continue;
            }
            if (!lossy) {
                out.resize(mark);
                return i;
            }
            // The run ends before the bad byte and restarts one byte after it, so two bad bytes in
            // a row give two replacement characters.
            flush(i);
            out.append("\xEF\xBF\xBD");
            run = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(esc, sizeof esc);
            }
        }
        run = ++i;
    }
    flush(text.size());
    out.push_back('"');
    return std::string_view::npos;
}

void append_uint64(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace

void append_uint128(std::string& out, unsigned __int128 value) {
    char buf[40];  // 2^128 - 1 has 39 digits
    char* p = buf + sizeof buf;
    // The body runs once even for zero, which therefore comes out as "0".
    do {
        *--p = static_cast<char>('0' + static_cast<unsigned>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(p, buf + sizeof buf);
}

void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The sign is written before the zero test, so negative zero keeps it and comes out as "-0.0".
    if (std::signbit(value)) out.push_back('-');
    value = std::fabs(value);
    if (value == 0.0) {
        out.append("0.0");
        return;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)XX
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    char digits[24];
    std::size_t n = 0;
    // Dropping the point leaves bare digits whose first one has weight 10^exp: 1.234e-03 gives
    // "1234" with exp = -3.
    for (std::size_t i = 0; i < e_pos; ++i)
        if (sci[i] != '.') digits[n++] = sci[i];
    int exp = 0;
    const char* exp_begin = sci.data() + e_pos + 1;
    // std::from_chars accepts a minus sign but no plus, so a plus must be skipped or exp would
    // stay 0.
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, sci.data() + sci.size(), exp);

    const std::string_view d(digits, n);
    if (exp >= -5 && exp < 16) {
        if (exp < 0) {
            out.append("0.");
            // With exp = -3, two zeros go between the point and the digits: 0.001234.
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(d);
        } else {
            const auto int_len = static_cast<std::size_t>(exp) + 1;
            // The digits end at or before the units place, so zeros fill the gap: 145000 has
            // digits "145" and int_len 6, which adds three.
            if (n <= int_len) {
                out.append(d);
                out.append(int_len - n, '0');
                out.append(".0");
            } else {
                // The point falls inside the digits: 12.5 has digits "125" and int_len 2.
                out.append(d.substr(0, int_len));
                out.push_back('.');
                out.append(d.substr(int_len));
            }
        }
        return;
    }
    out.push_back(d[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(d.substr(1));
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    // The exponent is written again as a plain number, which drops the padding zero of to_chars:
    // "e-07" becomes "e-7".
    append_uint64(out, static_cast<std::uint64_t>(exp < 0 ? -exp : exp));
}

std::string json_string(std::string_view text) {
    std::string out;
    append_string(out, text, true);
    return out;
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        // The member's comma was settled when its key was written, so the value after the colon
        // takes none.
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_.push_back(',');
        first_.back() = false;
    }
}

void JsonWriter::begin_object() {
    // This must come before the push, because the comma belongs to the enclosing container, not to
    // the one being opened.
    before_value();
    out_.push_back('{');
    first_.push_back(true);
}

void JsonWriter::end_object() {
    out_.push_back('}');
    first_.pop_back();
}

void JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    first_.push_back(true);
}

void JsonWriter::end_array() {
    out_.push_back(']');
    first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    // The flag is still down here, so the name gets the comma as an element of its object; raising
    // it afterwards exempts the value.
    before_value();
    append_string(out_, name, true);
    out_.push_back(':');
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    const std::size_t bad = append_string(out_, text, false);
    // Only the first failure is kept, and its offset counts from the start of that string, not of
    // the output.
    if (bad != std::string_view::npos && error_.empty()) {
        // The text is left out; once an error is recorded the output is not used.
        error_ = "invalid UTF-8 in a string at byte offset ";
        append_uint64(error_, bad);
    }
}

void JsonWriter::string_lossy(std::string_view text) {
    before_value();
    append_string(out_, text, true);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    before_value();
    out_.append("null");
}

void JsonWriter::int64(std::int64_t value) {
    before_value();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
}

void JsonWriter::uint64(std::uint64_t value) {
    before_value();
    append_uint64(out_, value);
}

void JsonWriter::uint128(unsigned __int128 value) {
    before_value();
    append_uint128(out_, value);
}

void JsonWriter::float64(double value) {
    before_value();
    append_double(out_, value);
}

}  // namespace cdm::bridge
