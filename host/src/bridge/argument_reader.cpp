/*
 * Scans a JSON text once, front to back, checking all of its syntax but keeping only the top-level
 * members whose names were asked for. document drives the scan: it reads a value, then closes
 * containers or moves to the next member or element, while member_name picks the slot that the
 * following value fills. The value readers share the position i_ and leave it just past what they
 * consumed. A failure stores its text in error_ and returns false through every caller, so the
 * first error ends the scan and no members are returned.
 */
#include "bridge/argument_reader.hpp"

#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge/json_writer.hpp"
#include "text/utf.hpp"

namespace cdm::bridge {
namespace {

using Json = nlohmann::json;

// Marks a value that belongs to no declared key: it is checked, but nothing of it is stored.
constexpr std::size_t no_slot = static_cast<std::size_t>(-1);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes exactly `digits` upper-case digits, filled from the right and padded with zeros: hex(10,
// 2) gives "0A".
std::string hex(unsigned value, int digits) {
    static constexpr char d[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k, value >>= 4) out[static_cast<std::size_t>(k)] = d[value & 0xF];
    return out;
}

// The {kind} of a number, as a member that is not a string reports it.
std::string number_kind(const Json& value) {
    // The longest 64-bit integer takes 20 characters, so to_chars cannot run out of room.
    char buf[24];
    if (value.is_number_integer()) {
        // Values above the signed maximum exist only as unsigned, so the two kinds are converted
        // apart.
        const auto r = value.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>())
                                                  : std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>());
        return "integer `" + std::string(buf, r.ptr) + "`";
    }
    std::string text = "floating point `";
    append_double(text, value.get<double>());
    return text + "`";
}

class Reader {
public:
    // The text and the keys are held as views, so both must outlive the Reader.
    Reader(std::string_view text, std::span<const std::string> keys) : s_(text), keys_(keys), members_(keys.size()) {
        for (const std::string& key : keys) longest_key_ = std::max(longest_key_, key.size());
    }

    // The result is moved out, so a Reader serves a single run.
    std::expected<std::vector<ArgumentMember>, std::string> run() {
        if (!document()) return std::unexpected(std::move(error_));
        return std::move(members_);
    }

private:
    // Returns false so that a caller can report and leave in one statement.
    bool fail(std::string what) {
        error_ = "syntax error: " + std::move(what);
        return false;
    }

    std::string at(std::size_t offset) const { return " at offset " + std::to_string(offset); }

    // What stands at the reading position, for an error text.
    std::string found() const {
        if (i_ >= s_.size()) return "end of the text";
        const auto c = static_cast<unsigned char>(s_[i_]);
        // Only visible ASCII is quoted as itself; a byte such as 0xC3 is reported as "byte 0xC3",
        // which keeps the error text plain ASCII.
        if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
        return "byte 0x" + hex(c, 2);
    }

    bool unexpected(std::string_view expected) {
        return fail("unexpected " + found() + at(i_) + ", expected " + std::string(expected));
    }

    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // A declared member's value that is not a string.
    void note(std::size_t slot, std::string kind) {
        if (slot == no_slot) return;
        members_[slot].state = ArgumentMember::State::other;
        members_[slot].value.swap(kind);  // frees what an earlier member of the same key held
    }

    // Nesting is tracked in open_ rather than by recursion, so deeply nested input cannot exhaust
    // the call stack. Within the switch, `continue` goes on to read another value, while `break`
    // means a value is complete and leads to the loop that handles what follows it.
    bool document() {
        // Offsets in error texts still count these three bytes.
        if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // a byte order mark
        std::size_t slot = no_slot;                  // the declared key whose value comes next
        for (;;) {
            // A value.
            skip_space();
            if (i_ >= s_.size()) return unexpected("a value");
            switch (s_[i_]) {
                case '{':
                    note(slot, "map");
                    ++i_;
                    // Pushed before the name is read, because member_name tells the argument
                    // object by a depth of one.
                    open_.push_back(true);
                    skip_space();
                    if (i_ < s_.size() && s_[i_] == '}') {
                        ++i_;
                        open_.pop_back();
                        break;
                    }
                    if (!member_name(slot)) return false;
                    continue;
                case '[':
                    note(slot, "sequence");
                    ++i_;
                    open_.push_back(false);
                    skip_space();
                    if (i_ < s_.size() && s_[i_] == ']') {
                        ++i_;
                        open_.pop_back();
                        break;
                    }
                    // The slot belonged to the array itself, which is already noted; left set, the
                    // first element would overwrite that entry.
                    slot = no_slot;
                    continue;
                case '"':
                    if (!string_value(slot)) return false;
                    break;
                case 't':
                    if (!literal("true")) return false;
                    note(slot, "boolean `true`");
                    break;
                case 'f':
                    if (!literal("false")) return false;
                    note(slot, "boolean `false`");
                    break;
                case 'n':
                    if (!literal("null")) return false;
                    note(slot, "null");
                    break;
                default:
                    if (s_[i_] != '-' && !is_digit(s_[i_])) return unexpected("a value");
                    if (!number(slot)) return false;
            }
            // After a value: its container goes on, closes, or the text ends.
            slot = no_slot;
            for (;;) {
                skip_space();
                // Any JSON value may stand at the top: a text of just 5 is accepted and matches no
                // declared key.
                if (open_.empty()) {
                    if (i_ < s_.size()) return unexpected("the end of the text");
                    return true;
                }
                const bool object = open_.back();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    // A comma demands a successor. In {"a":1,} the name is missing and this fails;
                    // in [1,] the outer loop meets ']' where a value must start.
                    if (object && !member_name(slot)) return false;
                    break;
                }
                if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) {
                    ++i_;
                    open_.pop_back();
                    // The closed container is itself a finished value, so its parent is examined
                    // next: in [[1]] the second ']' is handled on the second pass.
                    continue;
                }
                return unexpected(object ? "',' or '}' after a member" : "',' or ']' after an element");
            }
        }
    }

    // A member's name and its colon; `slot` names the declared key it matches.
    bool member_name(std::size_t& slot) {
        slot = no_slot;
        skip_space();
        if (i_ >= s_.size() || s_[i_] != '"') return unexpected("a member name in double quotes");
        // A nested name is only checked, so {"d":{"query":"x"}} does not supply query. An object
        // inside a top-level array has depth two and is passed over as well.
        if (open_.size() == 1) {
            // A member of the argument object itself: its name is kept as far as a key can match.
            key_.clear();
            // string keeps at most one byte more than its limit. With "query" as the longest key
            // the limit is 6, so a name of a million bytes leaves 7 in key_, too long to match any
            // key.
            if (!string(&key_, longest_key_ + 1)) return false;
            for (std::size_t k = 0; k < keys_.size(); ++k)
                if (key_ == keys_[k]) slot = k;
        } else if (!string(nullptr, 0)) {
            return false;
        }
        skip_space();
        if (i_ >= s_.size() || s_[i_] != ':') return unexpected("':' after a member name");
        ++i_;
        return true;
    }

    bool literal(std::string_view word) {
        // A text that ends early compares unequal. Letters after the word, as in truex, are
        // refused by the step that follows a value.
        if (s_.substr(i_, word.size()) != word) return fail("invalid literal" + at(i_));
        i_ += word.size();
        return true;
    }

    bool number(std::size_t slot) {
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        // A leading zero stands alone: in 01 the number ends after the 0, and the 1 is then
        // refused as unexpected.
        if (i_ < s_.size() && s_[i_] == '0') {
            ++i_;
        } else if (i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') {
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        } else {
            return fail("invalid number" + at(start));
        }
        bool whole = true;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            whole = false;
            if (i_ >= s_.size() || !is_digit(s_[i_])) return fail("invalid number" + at(start));
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            whole = false;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size() || !is_digit(s_[i_])) return fail("invalid number" + at(start));
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        }
        const std::string_view token = s_.substr(start, i_ - start);
        // A whole number of up to 18 digits is an integer; anything else may not fit a
        // double, and a declared member needs its {kind}: the JSON library converts it.
        if (slot == no_slot && whole && token.size() <= 18) return true;
        // With exceptions off, a failed conversion such as 1e400 comes back as a discarded value,
        // which becomes an ordinary error. A whole number too large for 64 bits is converted to a
        // double and so reported as floating point.
        const Json value = Json::parse(token.begin(), token.end(), nullptr, false);
        if (value.is_discarded() || !value.is_number()) return fail("number out of range" + at(start));
        note(slot, number_kind(value));
        return true;
    }

    bool string_value(std::size_t slot) {
        if (slot == no_slot) return string(nullptr, 0);
        // The decoded text is never longer than the quoted one: one allocation.
        std::size_t end = i_ + 1;
        while (end < s_.size() && s_[end] != '"') end += s_[end] == '\\' ? 2 : 1;
        std::string text;
        // For "a\nb" this reserves 4 bytes for 3 decoded ones. A backslash at the very end of the
        // text carries `end` one past it, hence the min.
        text.reserve(std::min(end, s_.size()) - (i_ + 1));
        if (!string(&text, std::string::npos)) return false;
        // A repeated member replaces the earlier one, whatever its type: {"a":1,"a":"x"} ends as
        // the text x.
        members_[slot].state = ArgumentMember::State::text;
        members_[slot].value.swap(text);
        return true;
    }

    // A string from its opening quote through its closing one. Its decoded text goes
    // to `out` (when given) as long as `out` holds no more than `limit` bytes.
    bool string(std::string* out, std::size_t limit) {
        const std::size_t start = i_++;
        auto put = [&](std::string_view bytes) {
            if (out == nullptr || out->size() > limit) return;
            // With npos as the limit, limit + 1 would wrap to 0, so the unlimited case is taken
            // apart. A limited append may cut a UTF-8 sequence, which does no harm because the
            // name is by then longer than every key.
            out->append(limit == std::string::npos ? bytes : bytes.substr(0, limit + 1 - out->size()));
        };
        for (;;) {
            if (i_ >= s_.size()) return fail("unterminated string starting" + at(start));
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (!escape(put)) return false;
                continue;
            }
            if (c < 0x20)
                return fail("control character U+00" + hex(c, 2) + " in a string" + at(i_) +
                            ", which must be written as an escape");
            if (c < 0x80) {
                // Plain ASCII is gathered into one run and appended at once; the first byte has
                // passed the tests, so each run advances by at least one.
                std::size_t run = i_ + 1;
                while (run < s_.size()) {
                    const auto b = static_cast<unsigned char>(s_[run]);
                    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
                    ++run;
                }
                put(s_.substr(i_, run - i_));
                i_ = run;
                continue;
            }
            // Each multi-byte character is validated before it is copied, and a length of zero or
            // less counts as ill-formed.
            const int sequence = text::utf8_sequence(s_.substr(i_));
            const std::size_t n = sequence > 0 ? static_cast<std::size_t>(sequence) : 0;
            if (n == 0) return fail("ill-formed UTF-8 in a string" + at(i_));
            put(s_.substr(i_, n));
            i_ += n;
        }
    }

    // Four hexadecimal digits at `pos`, or -1.
    long hex4(std::size_t pos) const {
        if (pos + 4 > s_.size()) return -1;
        long v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int d = text::hex_value(s_[pos + k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }

    template <class Put>
    bool escape(Put& put) {
        const std::size_t start = i_++;
        if (i_ >= s_.size()) return fail("unterminated string ending in a backslash" + at(start));
        char simple = 0;
        switch (s_[i_]) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            default: return fail("invalid escape sequence" + at(start));
        }
        if (simple != 0) {
            ++i_;
            put(std::string_view(&simple, 1));
            return true;
        }
        const long unit = hex4(i_ + 1);
        if (unit < 0) return fail("\\u escape without four hexadecimal digits" + at(start));
        // i_ stands on the u, so this passes it and its four digits.
        i_ += 5;
        auto cp = static_cast<std::uint32_t>(unit);
        auto lone = [&] { return fail("lone surrogate \\u" + hex(cp, 4) + " in a string" + at(start)); };
        if (cp >= 0xDC00 && cp <= 0xDFFF) return lone();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") return lone();
            // hex4 returns -1 for bad digits, which the lower bound rejects too.
            const long low = hex4(i_ + 2);
            if (low < 0xDC00 || low > 0xDFFF) return lone();
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
            i_ += 6;
        }
        std::string bytes;
        text::append_utf8(bytes, cp);
        put(bytes);
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::span<const std::string> keys_;
    std::size_t longest_key_ = 0;
    // One entry per key, in the order of keys_; a slot is an index into both.
    std::vector<ArgumentMember> members_;
    std::vector<bool> open_;  // the open containers, innermost last: true for an object
    std::string key_;         // the name of the argument object's current member
    std::string error_;
};

}  // namespace

std::expected<std::vector<ArgumentMember>, std::string> read_argument_members(std::string_view json,
                                                                              std::span<const std::string> keys) {
    // No JSON text holds a NUL byte, outside a string or inside one.
    if (const std::size_t nul = json.find('\0'); nul != std::string_view::npos)
        return std::unexpected("syntax error: NUL byte in the JSON text at offset " + std::to_string(nul));
    // The members own their strings, so the result does not depend on the text or the keys
    // afterwards.
    return Reader(json, keys).run();
}

}  // namespace cdm::bridge
