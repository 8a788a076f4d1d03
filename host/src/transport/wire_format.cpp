/*
 * Turns what a transport received into a CommandCall, and an answer back into a reply or a
 * message. The call builders split their input at the first line feed, let parse_call_line read
 * the part before it and keep the rest as payload; they differ in the buffer they start from and
 * in how often the payload is copied. Input without a readable line still yields a call, but one
 * whose key is empty. The peek functions read the line alone and build no call.
 */
#include "transport/wire_format.hpp"

#include <algorithm>
#include <charconv>

#include "text/utf.hpp"

namespace cdm::transport {

std::string decode_command_name(std::string_view text) { return text::percent_decode(text); }

std::optional<std::uint32_t> parse_callback_id(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits must fill the whole field and fit: "12x" stops early, "4294967296" is out of range,
    // and a sign or a leading space is no digit.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<CallLine> parse_call_line(std::string_view text) {
    // Four fields end at a space; the key is the rest of the line.
    std::string_view fields[5];
    // Splitting comes before percent-decoding, so a name with an encoded space ("a%20b") stays one
    // field.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t space = text.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        fields[i] = text.substr(0, space);
        text.remove_prefix(space + 1);
    }
    // The key is not searched for spaces: any further text on the line becomes part of it and
    // makes it a different key.
    fields[4] = text;
    CallLine call;
    if (fields[0] == bytes_payload)
        call.bytes = true;
    else if (fields[0] != json_payload)
        return std::nullopt;
    const auto success_id = parse_callback_id(fields[1]);
    const auto error_id = parse_callback_id(fields[2]);
    if (!success_id || !error_id) return std::nullopt;
    call.success_id = *success_id;
    call.error_id = *error_id;
    call.name = decode_command_name(fields[3]);
    call.key = fields[4];
    return call;
}

std::optional<CallLine> peek_call_line(std::string_view body) {
    const std::size_t end = body.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    return parse_call_line(body.substr(0, end));
}

std::optional<CallLine> take_call_line(std::vector<std::uint8_t>& body) {
    const auto end = std::find(body.begin(), body.end(), std::uint8_t{'\n'});
    if (end == body.end()) return std::nullopt;
    // The view points into `body`, but the CallLine owns copies of its name and key, so it stays
    // valid when the erase below moves the payload to the front.
    auto line = parse_call_line(
        std::string_view(reinterpret_cast<const char*>(body.data()), static_cast<std::size_t>(end - body.begin())));
    if (line) body.erase(body.begin(), end + 1);
    return line;
}

namespace {

// A call as its line names it, from `origin`, without its payload yet.
bridge::CommandCall call_named_by(CallLine&& fields, std::string origin) {
    bridge::CommandCall call;
    call.name = std::move(fields.name);
    call.key = std::move(fields.key);
    call.success_id = fields.success_id;
    call.error_id = fields.error_id;
    call.origin = std::move(origin);
    return call;
}

}  // namespace

bridge::CommandCall call_from_request(std::vector<std::uint8_t> body, std::string origin) {
    // Copies the body once into a string; a raw-bytes payload is copied a second time by the
    // overload called here.
    return call_from_request(std::string(body.begin(), body.end()), std::move(origin));
}

bridge::CommandCall call_from_request(std::string body, std::string origin) {
    std::optional<CallLine> line;
    if (const std::size_t end = body.find('\n'); end != std::string::npos) {
        line = parse_call_line(std::string_view(body).substr(0, end));
        if (line) body.erase(0, end + 1);
    }
    // An unreadable line is replaced by default fields: empty name and key, ids 0, JSON kind. The
    // body then stays whole as the payload.
    auto fields = std::move(line).value_or(CallLine{});
    const bool bytes = fields.bytes;
    bridge::CommandCall call = call_named_by(std::move(fields), std::move(origin));
    if (bytes)
        call.payload = bridge::RawBytes{std::vector<std::uint8_t>(body.begin(), body.end())};
    else
        call.payload = std::move(body);
    return call;
}

bridge::CommandCall call_from_request(std::string_view body, std::shared_ptr<const void> keep, std::string origin) {
    std::optional<CallLine> line;
    if (const std::size_t end = body.find('\n'); end != std::string_view::npos) {
        line = parse_call_line(body.substr(0, end));
        // Only the view moves past the line. The buffer is untouched, and `keep` goes into the
        // payload with the view so that the bytes stay alive.
        if (line) body.remove_prefix(end + 1);
    }
    auto fields = std::move(line).value_or(CallLine{});
    const bool bytes = fields.bytes;
    bridge::CommandCall call = call_named_by(std::move(fields), std::move(origin));
    call.payload = bridge::PayloadView{std::move(keep), body, bytes};
    return call;
}

base::Reply answer_reply(const bridge::CommandAnswer& answer, std::string_view origin) {
    base::Reply reply;
    reply.status = 200;
    reply.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    // Names the one calling origin rather than a wildcard; without an origin there is nothing to
    // name, and the header is left out.
    if (!origin.empty()) reply.headers.push_back({"Access-Control-Allow-Origin", std::string(origin)});
    const std::string id = std::to_string(answer.id);
    reply.body.reserve(id.size() + 1 + answer.json.size());
    // For id 7 and the JSON text true the body is "7 true".
    reply.body.assign(id.begin(), id.end());
    reply.body.push_back(' ');
    reply.body.insert(reply.body.end(), answer.json.begin(), answer.json.end());
    return reply;
}

base::Reply dropped_reply() {
    base::Reply reply;
    reply.status = 204;
    return reply;
}

// The name, key and ids are filled in last, once the line and the payload have both been accepted.
// Each early return therefore gives a call that has its origin but no key.
bridge::CommandCall call_from_message(std::u16string_view message, std::string origin) {
    bridge::CommandCall call;
    call.origin = std::move(origin);
    const std::size_t end = message.find(u'\n');
    if (end == std::u16string_view::npos) return call;
    std::string line;
    line.reserve(end);
    for (const char16_t unit : message.substr(0, end)) {
        // Checked before narrowing, which would drop the high bits: U+0141 would turn into "A".
        if (unit > 0x7F) return call;  // the line is ASCII
        line.push_back(static_cast<char>(unit));
    }
    auto fields = parse_call_line(line);
    if (!fields) return call;
    const std::u16string_view payload = message.substr(end + 1);
    if (fields->bytes) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(payload.size());
        for (const char16_t unit : payload) {
            // One unit stands for one byte, so a larger value cannot be a byte, and the call is
            // given up instead of cut short.
            if (unit > 0xFF) return call;
            bytes.push_back(static_cast<std::uint8_t>(unit));
        }
        call.payload = bridge::RawBytes{std::move(bytes)};
    } else {
        call.payload = text::utf16_to_utf8(payload);
    }
    call.name = std::move(fields->name);
    call.key = std::move(fields->key);
    call.success_id = fields->success_id;
    call.error_id = fields->error_id;
    return call;
}

namespace {

// Works on the 16-bit unit itself: narrowing it to char first would let U+0130 pass as the digit
// 0.
int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::u16string> message_from_json(std::u16string_view json) {
    // The size test keeps a lone quote from serving as both the opening and the closing one. Space
    // around the literal is not accepted.
    if (json.size() < 2 || json.front() != u'"' || json.back() != u'"') return std::nullopt;
    json = json.substr(1, json.size() - 2);
    std::u16string text;
    text.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char16_t c = json[i];
        if (c == u'"' || c < 0x20) return std::nullopt;  // JSON escapes both
        if (c != u'\\') {
            text.push_back(c);
            continue;
        }
        // A backslash at the very end means that the quote removed above was itself escaped, so
        // the string was never closed.
        if (++i == json.size()) return std::nullopt;
        switch (json[i]) {
            case u'"': text.push_back(u'"'); break;
            case u'\\': text.push_back(u'\\'); break;
            case u'/': text.push_back(u'/'); break;
            case u'b': text.push_back(u'\b'); break;
            case u'f': text.push_back(u'\f'); break;
            case u'n': text.push_back(u'\n'); break;
            case u'r': text.push_back(u'\r'); break;
            case u't': text.push_back(u'\t'); break;
            case u'u': {
                // Counts the "u" and its four digits, all of which must lie before the closing
                // quote.
                if (json.size() - i < 5) return std::nullopt;
                unsigned unit = 0;
                for (std::size_t d = 1; d <= 4; ++d) {
                    const int digit = hex_digit(json[i + d]);
                    if (digit < 0) return std::nullopt;
                    unit = unit * 16 + static_cast<unsigned>(digit);
                }
                text.push_back(static_cast<char16_t>(unit));
                // Stops on the last digit; the loop's own step moves past it.
                i += 4;
                break;
            }
            default: return std::nullopt;
        }
    }
    return text;
}

std::optional<CallLine> peek_json_message_line(std::u16string_view json) {
    if (json.empty() || json.front() != u'"') return std::nullopt;
    // The line feed's escape, in either of the forms JSON allows for it.
    const std::size_t escape = json.find(u'\\', 1);
    if (escape == std::u16string_view::npos) return std::nullopt;
    // Takes up to five units after the backslash, fewer near the end of the text. "n" is compared
    // by its first unit alone, since payload may follow it directly; the long form needs all five.
    const std::u16string_view feed = json.substr(escape + 1, 5);
    if (feed.substr(0, 1) != u"n" && feed != u"u000a" && feed != u"u000A") return std::nullopt;
    std::string line;
    line.reserve(escape - 1);
    for (const char16_t unit : json.substr(1, escape - 1)) {
        // A bare quote here means that the string ended before the escape, so the escape is not
        // part of it.
        if (unit > 0x7F || unit == u'"') return std::nullopt;  // the line is ASCII, and inside the string
        line.push_back(static_cast<char>(unit));
    }
    return parse_call_line(line);
}

// Builds the same text as the body of answer_reply, so the page can read both alike: the id up to
// the first space, then the JSON.
std::string answer_message(const bridge::CommandAnswer& answer) {
    std::string message = std::to_string(answer.id);
    message.reserve(message.size() + 1 + answer.json.size());
    message += ' ';
    message += answer.json;
    return message;
}

}  // namespace cdm::transport
