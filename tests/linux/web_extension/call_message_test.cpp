/*
 * Checks the messages that carry a page's call to the host and its answer back. Values made by
 * real scripts are turned into body bytes, the origin is read from the context's global object,
 * both are packed into one variant and read back, and an answer makes the same round trip.
 * Comparisons are on raw bytes, so zeros and bytes that are not UTF-8 count. Variants of other
 * types, and null, must read as nothing.
 */
#include "platform/linux/web_extension/call_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cdm::gtk::call_message {
namespace {

using Bytes = std::vector<unsigned char>;

// Keeps null apart from empty: a null pointer gives nullopt, a GBytes of size 0 an empty vector.
std::optional<Bytes> bytes_of(GBytes* bytes) {
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
    return Bytes(data, data + size);
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class JsContext : public ::testing::Test {
protected:
    // The -1 makes JavaScriptCore measure the script up to its terminating zero. A script that
    // throws is reported here, so that it is not mistaken for a refused value.
    ObjectRef<JSCValue> evaluate(const char* script) {
        auto value = ObjectRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), script, -1));
        EXPECT_EQ(jsc_context_get_exception(context_.get()), nullptr) << script;
        return value;
    }
    ObjectRef<JSCContext> context_ = ObjectRef<JSCContext>::adopt(jsc_context_new());
};

// What the page hands the transport, and the bytes that go to the host.
struct BodyCase {
    const char* script;
    std::optional<Bytes> bytes;
};

TEST_F(JsContext, PageValuesBecomeTheCallBodyOrNothing) {
    // A typed array gives only its own range: subarray(1, 3) of 1 to 5 gives 2, 3, not the whole
    // shared buffer. The Uint16Array row expects little-endian memory order, 0x0201 giving 1, 2.
    // Arrays and objects that merely look like one are refused.
    const BodyCase cases[] = {
        {"'json 1 2 query_cdm_matrix k\\n{\"query\":\"\\u00e9\\u20ac\"}'",
         text_bytes("json 1 2 query_cdm_matrix k\n{\"query\":\"\xc3\xa9\xe2\x82\xac\"}")},
        {"''", Bytes{}},
        {"'a\\u0000b'", Bytes{'a', 0, 'b'}},
        {"new Uint8Array([0x62, 0x20, 0, 0xff, 10, 0x80])", Bytes{0x62, 0x20, 0, 0xff, 10, 0x80}},
        {"new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)", Bytes{2, 3}},
        {"new Uint8Array(0)", Bytes{}},
        {"new Uint16Array([0x0201, 0x0403])", Bytes{1, 2, 3, 4}},
        {"new Uint8Array([7, 8, 9]).buffer", Bytes{7, 8, 9}},
        {"5", std::nullopt},
        {"null", std::nullopt},
        {"undefined", std::nullopt},
        {"({length: 2, 0: 1, 1: 2})", std::nullopt},
        {"[1, 2]", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = evaluate(c.script);
        const auto body = body_bytes(value.get());
        EXPECT_EQ(bytes_of(body.get()), c.bytes) << c.script;
    }
    EXPECT_EQ(body_bytes(nullptr), nullptr);
}

TEST_F(JsContext, TheDocumentOriginIsTheWindowsOwnOrNull) {
    // Only a string counts: the number and the object whose toString() would give the right text
    // both read as "null".
    const std::pair<const char*, const char*> cases[] = {
        {"", "null"},
        {"globalThis.origin = 'brelvanth://localhost'", "brelvanth://localhost"},
        {"globalThis.origin = 'http://127.0.0.1:8080'", "http://127.0.0.1:8080"},
        {"globalThis.origin = 'null'", "null"},
        {"globalThis.origin = 5", "null"},
        {"globalThis.origin = {toString() { return 'brelvanth://localhost'; }}", "null"},
    };
    for (const auto& [script, origin] : cases) {
        // A new context per row, or an origin set by the row before would still be on the global
        // object.
        context_ = ObjectRef<JSCContext>::adopt(jsc_context_new());
        if (*script) evaluate(script);
        EXPECT_EQ(document_origin(context_.get()), origin) << script;
    }
}

TEST(CallMessage, ACallReadsBackWithItsOriginAndEveryByte) {
    // The length is given because of the zero inside: 29 bytes up to the first newline, then 00 ff
    // 80 and a newline make 33.
    const std::string body("bytes 1 2 query_cdm_matrix k\n\x00\xff\x80\n", 33);
    const std::pair<std::string, std::string> cases[] = {
        {"brelvanth://localhost", body},
        {"null", ""},
        {"http://127.0.0.1:1", std::string(1 << 20, 'x')},
        {"\xff not text", "json"},  // an origin that is not UTF-8 goes as "null"
    };
    for (const auto& [origin, text] : cases) {
        const OwnedBytes bytes(g_bytes_new(text.data(), text.size()));
        const auto parameters = call_parameters(origin, bytes.get());
        // As built, and as the receiving process has them: loaded from their bytes.
        const OwnedBytes serialised(g_variant_get_data_as_bytes(parameters.get()));
        // FALSE makes GVariant check the bytes as it reads them instead of taking their form for
        // granted.
        const OwnedVariant received(
            g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(say)"), serialised.get(), FALSE)));
        for (GVariant* form : {parameters.get(), received.get()}) {
            const auto read = peek_call(form);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->origin, g_utf8_validate(origin.data(), -1, nullptr) ? origin : "null");
            EXPECT_EQ(read->body, text);
        }
    }
}

TEST(CallMessage, ParametersOfAnotherFormAreNoCall) {
    const OwnedVariant others[] = {
        OwnedVariant(g_variant_ref_sink(g_variant_new_string("json 1 2 q k\n{}"))),
        OwnedVariant(g_variant_ref_sink(g_variant_new("(ss)", "brelvanth://localhost", "json 1 2 q k\n{}"))),
        OwnedVariant(g_variant_ref_sink(g_variant_new("(s)", "brelvanth://localhost"))),
        OwnedVariant(g_variant_ref_sink(g_variant_new_bytestring("json 1 2 q k\n{}"))),
    };
    for (const auto& parameters : others) EXPECT_FALSE(peek_call(parameters.get()).has_value());
    EXPECT_FALSE(peek_call(nullptr).has_value());
}

TEST(CallMessage, AnAnswerReadsBackByteForByteAndADroppedCallHasNone) {
    // The third answer holds a zero, so its length of 5 is given. The empty one must come back as
    // empty bytes, unlike null.
    const std::string answers[] = {"4294967295 \"Command x not found\"", "1 {\"a\":\"\xc3\xa9\"}",
                                   std::string("7 \"\0\"", 5), "2 \"\xff\xfe\"", ""};
    for (const auto& text : answers) {
        const auto parameters = answer_parameters(text);
        const auto read = read_answer(parameters.get());
        EXPECT_EQ(bytes_of(read.get()), text_bytes(text));
    }
    EXPECT_EQ(read_answer(nullptr), nullptr);
    const OwnedVariant text(g_variant_ref_sink(g_variant_new_string("1 \"x\"")));
    EXPECT_EQ(read_answer(text.get()), nullptr);
}

}  // namespace
}  // namespace cdm::gtk::call_message
