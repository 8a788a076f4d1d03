// The transport's wire format: the call line, names, callback ids and the replies that carry answers.
#include "transport/wire_format.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdm::transport {
namespace {

// Pins the text format in which a call reaches the host and its answer goes back, mostly through
// tables of inputs and expected results. The first tests take the pieces alone: percent-decoded
// names, callback ids, and the call line that joins them. The next ones build whole calls from a
// body held as a byte vector, a string or a view into a shared buffer, and hold these forms
// against each other. The last ones cover the replies and the JSON form of a channel message. The
// tests share no state, so each can run alone.
TEST(IpcProtocol, CommandNamesArePercentDecodedToTheExactBytesSent) {
    struct Case {
        std::string header;
        std::string name;
    };
    // Decoding has no failure result: a percent sign without two hex digits after it stays as
    // text, so "%4" comes back whole. The expected name with a NUL is built with its length, since
    // a plain literal would end at the NUL and hide a truncated result.
    const std::vector<Case> cases = {
        {"query_cdm_matrix", "query_cdm_matrix"},
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"%2e", "."},
        {"a%2Fb", "a/b"},
        {"x%20y", "x y"},
        {"query_cdm_matrix%20", "query_cdm_matrix "},
        {"plugin%3Aapp%7Cversion", "plugin:app|version"},
        {"%C3%BC", "\xC3\xBC"},
        {"a%00b", std::string("a\0b", 3)},
        {"100%", "100%"},
        {"%zz", "%zz"},
        {"%4", "%4"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_command_name(c.header), c.name) << c.header;
}

// An id is the whole text or nothing: no sign, space, prefix or trailing letter is skipped.
// 4294967295 is the largest 32-bit value; one more must be refused, since wrapping round would
// turn it into callback 0, which is a valid id.
TEST(IpcProtocol, CallbackIdsAreDecimal32BitValues) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> id;
    };
    const std::vector<Case> cases = {
        {"0", 0u},
        {"7", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"0x10", std::nullopt},
    };
    // Comparing the optionals checks presence and value together, so a refused text cannot pass
    // for id 0.
    for (const auto& c : cases) EXPECT_EQ(parse_callback_id(c.text), c.id) << c.text;
}

TEST(IpcProtocol, TheCallLineCarriesKindIdsNameAndKey) {
    struct Case {
        std::string header;
        std::optional<CallLine> fields;
    };
    // Fills the fields by position, in the order bytes, success id, error id, name, key. The two
    // ids have the same type, so swapping them would compile.
    const auto fields = [](bool bytes, std::uint32_t success, std::uint32_t error, std::string name, std::string key) {
        return std::optional<CallLine>(CallLine{bytes, success, error, std::move(name), std::move(key)});
    };
    // Single spaces end the first four fields, so a doubled space makes an empty field. Before the
    // key that is an empty name, which is accepted; between the ids it is an empty error id, which
    // is not. "json 7 8 name " has an empty key, while without the last space the key is missing
    // and the line is refused. The name is decoded only after the split: "%2e%2e" becomes "..".
    const std::vector<Case> cases = {
        {"json 1 2 query_cdm_matrix k3y.-:+=^!/*?&<>()[]{}@%$#",
         fields(false, 1, 2, "query_cdm_matrix", "k3y.-:+=^!/*?&<>()[]{}@%$#")},
        {"bytes 4294967295 0 plugin%3Aapp%7Cversion key", fields(true, 4294967295u, 0, "plugin:app|version", "key")},
        {"json 7 8 %2e%2e key", fields(false, 7, 8, "..", "key")},
        // An empty name and an empty key are fields too; the registry judges them.
        {"json 7 8  key", fields(false, 7, 8, "", "key")},
        {"json 7 8 name ", fields(false, 7, 8, "name", "")},
        // The key is the rest of the header: a forged key with a space stays one key.
        {"json 7 8 name two words", fields(false, 7, 8, "name", "two words")},
        {"", std::nullopt},
        {"json 7 8 name", std::nullopt},
        {"text 7 8 name key", std::nullopt},
        {"JSON 7 8 name key", std::nullopt},
        {"json -7 8 name key", std::nullopt},
        {"json 7 4294967296 name key", std::nullopt},
        {"json 7  8 name key", std::nullopt},
        {" json 7 8 name key", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_call_line(c.header);
        // Has to stop the test on a mismatch: the checks below read through both optionals, and
        // reading an empty one is undefined.
        ASSERT_EQ(got.has_value(), c.fields.has_value()) << c.header;
        if (!got) continue;
        EXPECT_EQ(got->bytes, c.fields->bytes) << c.header;
        EXPECT_EQ(got->success_id, c.fields->success_id) << c.header;
        EXPECT_EQ(got->error_id, c.fields->error_id) << c.header;
        EXPECT_EQ(got->name, c.fields->name) << c.header;
        EXPECT_EQ(got->key, c.fields->key) << c.header;
    }
}

TEST(IpcProtocol, TheCallLineIsTakenOffTheBodyAndThePayloadStaysExact) {
    // Goes through a string_view, so the NULs and high bytes of a std::string reach the vector
    // unchanged.
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        std::string body;
        bool readable;
        std::string rest;  // the body afterwards
    };
    // The explicit lengths keep the bytes after a NUL: 30 characters of line, one line feed and 4
    // payload bytes make 35. When no line can be read, the body must come back untouched, even if
    // it holds a line feed: "json 1 2 name" before "key {}" has no key, so nothing is cut off.
    const std::vector<Case> cases = {
        {"json 1 2 query_cdm_matrix key\n{\"query\":\"x\"}", true, R"({"query":"x"})"},
        {"json 1 2 query_cdm_matrix key\n", true, ""},
        // Everything after the first line feed is payload, line feeds and NULs included.
        {std::string("bytes 1 2 query_cdm_matrix key\n\n\0\xff\n", 35), true, std::string("\n\0\xff\n", 4)},
        {"json 1 2 query_cdm_matrix key", false, "json 1 2 query_cdm_matrix key"},
        {"{\"query\":\"x\"}", false, R"({"query":"x"})"},
        {"json 1 2 name\nkey {}", false, "json 1 2 name\nkey {}"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Peeking reads the same line and leaves the body as it is.
        const auto peeked = peek_call_line(c.body);
        EXPECT_EQ(peeked.has_value(), c.readable) << c.body;
        auto body = bytes(c.body);
        // Changes the body it is given: on success the line and its line feed are removed and the
        // payload is what remains, which is why the body is compared afterwards.
        const auto line = take_call_line(body);
        EXPECT_EQ(line.has_value(), c.readable) << c.body;
        EXPECT_EQ(body, bytes(c.rest)) << c.body;
        // The checks above do not stop the test, so both results are tested before they are read.
        if (line && peeked) {
            EXPECT_EQ(peeked->key, line->key) << c.body;
        }
    }
    // The table compares only the key, so one more body checks each field of a taken line, with
    // the largest id and an escaped slash in the name.
    auto body = bytes("bytes 4294967295 7 a%2Fb k3y\nxyz");
    const auto line = take_call_line(body);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->bytes);
    EXPECT_EQ(line->success_id, 4294967295u);
    EXPECT_EQ(line->error_id, 7u);
    EXPECT_EQ(line->name, "a/b");
    EXPECT_EQ(line->key, "k3y");
}

// The first word of the line picks the payload's type: "json" gives a string, "bytes" gives
// RawBytes. The origin is passed in beside the body and is never read from it.
TEST(IpcProtocol, ARequestBecomesTheCallItsLineAndPayloadDescribe) {
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    auto json = call_from_request(bytes("json 5 6 query_cdm_matrix k3y\n{\"query\":\"x\"}"), "brelvanth://localhost");
    EXPECT_EQ(json.name, "query_cdm_matrix");
    EXPECT_EQ(json.key, "k3y");
    EXPECT_EQ(json.success_id, 5u);
    EXPECT_EQ(json.error_id, 6u);
    EXPECT_EQ(json.origin, "brelvanth://localhost");
    EXPECT_EQ(std::get<std::string>(json.payload), R"({"query":"x"})");

    // The length 16 is 13 characters of line, its line feed, and a payload of a NUL and a line
    // feed.
    auto raw = call_from_request(bytes(std::string("bytes 1 2 a k\n\0\n", 16)), "");
    ASSERT_TRUE(std::holds_alternative<bridge::RawBytes>(raw.payload));
    EXPECT_EQ(std::get<bridge::RawBytes>(raw.payload).bytes, bytes(std::string("\0\n", 2)));
    EXPECT_EQ(raw.origin, "");

    // No readable line: no key (the bridge drops it), and the body is left as it came.
    auto forged = call_from_request(bytes("{\"query\":\"x\"}"), "brelvanth://localhost");
    EXPECT_TRUE(forged.key.empty());
    EXPECT_TRUE(forged.name.empty());
    EXPECT_EQ(std::get<std::string>(forged.payload), R"({"query":"x"})");
}

// A body read into a string gives the same call as the same bytes in a vector; its
// JSON payload is the body's own buffer, never a copy of it.
TEST(IpcProtocol, ABodyInAStringGivesTheSameCallWithoutCopyingItsJson) {
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // These bodies cover both kinds of payload, an empty payload, and the ways of having no
    // readable line. The test below for bodies read in place uses the same set, so a case added
    // here belongs there too.
    const std::string bodies[] = {
        "json 5 6 query_cdm_matrix k3y\n{\"query\":\"x\"}",
        "json 1 2 query_cdm_matrix key\n",
        std::string("bytes 1 2 a k\n\0\n", 16),
        std::string("bytes 4294967295 7 a%2Fb k3y\n\n\0\xff\n", 33),
        "json 1 2 query_cdm_matrix key",
        "{\"query\":\"x\"}",
        "json 1 2 name\nkey {}",
        "",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const auto from_string = call_from_request(body, "brelvanth://localhost");
        const auto from_bytes = call_from_request(bytes(body), "brelvanth://localhost");
        EXPECT_EQ(from_string.name, from_bytes.name);
        EXPECT_EQ(from_string.key, from_bytes.key);
        EXPECT_EQ(from_string.success_id, from_bytes.success_id);
        EXPECT_EQ(from_string.error_id, from_bytes.error_id);
        EXPECT_EQ(from_string.origin, from_bytes.origin);
        // The types must match before the values are read: std::get throws when the variant holds
        // the other alternative.
        ASSERT_EQ(from_string.payload.index(), from_bytes.payload.index());
        if (const auto* text = std::get_if<std::string>(&from_string.payload))
            EXPECT_EQ(*text, std::get<std::string>(from_bytes.payload));
        else
            EXPECT_EQ(std::get<bridge::RawBytes>(from_string.payload).bytes,
                      std::get<bridge::RawBytes>(from_bytes.payload).bytes);
    }

    // The text is a mebibyte long so that it lives on the heap. A short string may be stored
    // inside the string object itself, and its address would then change with each move.
    std::string large = "json 1 2 query_cdm_matrix key\n{\"query\":\"" + std::string(1 << 20, 'q') + "\"}";
    const char* const buffer = large.data();
    const auto call = call_from_request(std::move(large), "brelvanth://localhost");
    const auto& payload = std::get<std::string>(call.payload);
    // The same address means that the line was removed within the allocation and the payload moved
    // to its front. A copy into a new string would give another address while the old buffer is
    // still held.
    EXPECT_EQ(payload.data(), buffer);
    // The 12 extra characters are the 10 of {"query":" and the closing quote and brace.
    EXPECT_EQ(payload.size(), (1u << 20) + 12);
    EXPECT_TRUE(payload.starts_with("{\"query\":\"qqq"));
}

// A body read in place in the transport's buffer gives the same call again; its payload
// (JSON text or raw bytes) is a view into that buffer, which the call keeps alive.
TEST(IpcProtocol, ABodyReadInPlaceGivesTheSameCallAndKeepsItsBuffer) {
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    const std::string bodies[] = {
        "json 5 6 query_cdm_matrix k3y\n{\"query\":\"x\"}",
        "json 1 2 query_cdm_matrix key\n",
        std::string("bytes 1 2 a k\n\0\n", 16),
        std::string("bytes 4294967295 7 a%2Fb k3y\n\n\0\xff\n", 33),
        "json 1 2 query_cdm_matrix key",
        "{\"query\":\"x\"}",
        "json 1 2 name\nkey {}",
        "",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        auto buffer = std::make_shared<const std::string>(body);
        // Watches the buffer without owning it, so the end of the test can tell whether the call
        // still holds it.
        const std::weak_ptr<const std::string> watch = buffer;
        // Taken before the call below, which moves the pointer away. The order in which arguments
        // are evaluated is not fixed, so reading *buffer inside that call could meet an empty
        // pointer.
        const std::string_view in_place(*buffer);
        auto viewed = call_from_request(in_place, std::move(buffer), "brelvanth://localhost");
        const auto owned = call_from_request(bytes(body), "brelvanth://localhost");
        EXPECT_EQ(viewed.name, owned.name);
        EXPECT_EQ(viewed.key, owned.key);
        EXPECT_EQ(viewed.success_id, owned.success_id);
        EXPECT_EQ(viewed.error_id, owned.error_id);
        EXPECT_EQ(viewed.origin, owned.origin);
        // Unlike the owned forms, both kinds arrive here as one type, PayloadView, and its bytes
        // flag tells them apart. payload_text gives the text for JSON and nothing for raw bytes.
        const auto& view = std::get<bridge::PayloadView>(viewed.payload);
        EXPECT_EQ(view.bytes, std::holds_alternative<bridge::RawBytes>(owned.payload));
        if (const auto* text = std::get_if<std::string>(&owned.payload)) {
            EXPECT_EQ(view.data, *text);
            EXPECT_EQ(bridge::payload_text(viewed.payload), std::optional<std::string_view>(*text));
        } else {
            EXPECT_EQ(bytes(view.data), std::get<bridge::RawBytes>(owned.payload).bytes);
            EXPECT_FALSE(bridge::payload_text(viewed.payload));
        }
        // A payload that is not empty must end exactly where the buffer ends: it is the rest of
        // the body after the line, or the whole body when no line was readable.
        EXPECT_TRUE(view.data.empty() || (view.data.data() >= in_place.data() &&
                                          view.data.data() + view.data.size() == in_place.data() + in_place.size()));
        // The call holds the buffer; dropping its payload lets go of it.
        EXPECT_FALSE(watch.expired());
        // The swap hands the payload to a temporary that dies at the end of the statement. With it
        // goes the last owner of the buffer, so the watch must have expired on the next line.
        bridge::Payload().swap(viewed.payload);
        EXPECT_TRUE(watch.expired());
    }
}

// A refusal is sent with status 200 as well; the id at the front of the body, 42 here, is what
// ties it to a callback. Comparing whole vectors also fixes the order of the headers and rules out
// extra ones.
TEST(IpcProtocol, AnAnswerNamesItsCallbackAndIsReadableByTheCallingOrigin) {
    const auto reply = answer_reply({false, 42, R"("Command x not allowed by ACL")"}, "http://127.0.0.1:8080");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers, (std::vector<base::Header>{
                                 {"Content-Type", "text/plain; charset=utf-8"},
                                 {"Access-Control-Allow-Origin", "http://127.0.0.1:8080"},
                             }));
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), R"(42 "Command x not allowed by ACL")");
}

TEST(IpcProtocol, WithoutAnOriginNoCorsHeaderIsSent) {
    const auto reply = answer_reply({true, 4294967295u, "{}"}, "");
    EXPECT_EQ(reply.headers, (std::vector<base::Header>{{"Content-Type", "text/plain; charset=utf-8"}}));
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "4294967295 {}");
}

TEST(IpcProtocol, ADroppedCallIsFinishedEmptyWithoutAnAnswer) {
    const auto reply = dropped_reply();
    EXPECT_EQ(reply.status, 204);
    EXPECT_TRUE(reply.headers.empty());
    EXPECT_TRUE(reply.body.empty());
}

// A channel message in its JSON form gives the whole text, whatever characters it holds:
// a NUL, quotes and backslashes, controls, characters outside the BMP (raw or as escaped
// pairs) and lone surrogates come back as the page posted them.
TEST(IpcProtocol, AMessageInItsJsonFormGivesItsWholeText) {
    struct Case {
        std::u16string json;
        std::optional<std::u16string> text;
    };
    const std::vector<Case> cases = {
        {u"\"\"", u""},
        {u"\"a\\u0000b\"", std::u16string(u"a\0b", 3)},
        {u"\"\\u0000\\u00ff\\n{}\"", std::u16string(u"\0\u00ff\n{}", 5)},
        {u"\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\"", u"q\"\\/\b\f\n\r\t"},
        {u"\"\u20b9 \u6587\"", u"\u20b9 \u6587"},
        {u"\"\\ud83d\\ude00\"", u"\U0001F600"},
        {u"\"\\ud800x\"", std::u16string{char16_t(0xD800), u'x'}},
        {u"\"\\u00E9\"", u"\u00e9"},
        {u"", std::nullopt},
        {u"\"", std::nullopt},
        {u"\"abc", std::nullopt},
        {u"abc\"", std::nullopt},
        {u"\"a\"b\"", std::nullopt},
        {u"\"\\x41\"", std::nullopt},
        {u"\"\\u12\"", std::nullopt},
        {u"\"\\u12g4\"", std::nullopt},
        {u"\"ends in \\\"", std::nullopt},
        {std::u16string(u"\"a\0b\"", 5), std::nullopt},
        {u"{\"query\":1}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_from_json(c.json), c.text) << std::string(c.json.begin(), c.json.end());
}

// The call's line is read off the JSON form in place, without decoding the message:
// the key can be checked before the payload is copied.
TEST(IpcProtocol, TheCallLineIsReadOffAMessagesJsonFormInPlace) {
    const std::u16string line = u"json 1 2 query_cdm_matrix K3y.-:+=^!/*?&<>()[]{}@%$#";
    // In the JSON form the line feed is an escape of two characters, a backslash and an n. The
    // line ends there, and the escaped NUL in the payload after it does not matter.
    const auto peeked = peek_json_message_line(u"\"" + line + u"\\n{\\\"query\\\":\\\"\\u0000\\\"}\"");
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->key, "K3y.-:+=^!/*?&<>()[]{}@%$#");
    EXPECT_EQ(peeked->name, "query_cdm_matrix");
    EXPECT_EQ(peeked->success_id, 1u);
    EXPECT_EQ(peeked->error_id, 2u);
    const auto bytes = peek_json_message_line(u"\"bytes 3 4 a%2Fb key\\u000A\\u0000\"");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->bytes);
    EXPECT_EQ(bytes->name, "a/b");
    // Each of these breaks one condition: the opening quote, a line feed after the key, no other
    // escape inside the line, ASCII only, all five fields before the line feed, decimal ids, and a
    // complete escape that really means a line feed.
    for (const std::u16string json :
         {u"json 1 2 n key\\n{}\"", u"\"json 1 2 n key\"", u"\"json 1 2 n key\\t\\n\"", u"\"json 1 2 n k\u00e9y\\n{}\"",
          u"\"json 1 2 n\\nkey\"", u"\"json x 2 n key\\n\"", u"\"json 1 2 n key\\", u"\"json 1 2 n key\\u000b{}\"",
          u"\"json 1 2 n key\\u000\""})
        EXPECT_FALSE(peek_json_message_line(json)) << std::string(json.begin(), json.end());
}

}  // namespace
}  // namespace cdm::transport
