// The transport's wire format: names, callback ids and the replies that carry answers.
#include "platform/linux/ipc_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cdm::gtk::ipc {
namespace {

// Pins down how command names and callback ids are read from text, and how replies are built from
// answers. The parsing tests run tables of input and expected result, and print the failing input.
// The reply tests compare whole header lists, so an extra, missing or reordered header fails them.
TEST(IpcProtocol, CommandNamesArePercentDecodedToTheExactBytesSent) {
    struct Case {
        std::string header;
        std::string name;
    };
    // Valid escapes become single bytes, while malformed ones such as "%zz" or a cut-off "%4" stay
    // as they are. The "a%00b" case gives its length of 3 explicitly, since a plain literal would
    // end at the NUL.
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

TEST(IpcProtocol, CallbackIdsAreDecimal32BitValues) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> id;
    };
    // 4294967295 is the largest 32-bit value; one more must give no id rather than wrap to 0.
    // Signs, spaces, trailing letters and hex prefixes are rejected too.
    const std::vector<Case> cases = {
        {"0", 0u}, {"7", 7u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_callback_id(c.text), c.id) << c.text;
}

TEST(IpcProtocol, AnAnswerNamesItsCallbackAndIsReadableByTheCallingOrigin) {
    // A failed answer still has status 200, and its JSON text passes into the body unchanged.
    const auto reply = answer_reply({false, 42, R"("Command x not allowed by ACL")"}, "http://127.0.0.1:8080");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers, (std::vector<config::Header>{
                                 {"Content-Type", "application/json"},
                                 {"Access-Control-Allow-Origin", "http://127.0.0.1:8080"},
                                 {"Access-Control-Expose-Headers", "X-Brelvanth-Callback"},
                                 {"X-Brelvanth-Callback", "42"},
                             }));
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), R"("Command x not allowed by ACL")");
}

TEST(IpcProtocol, WithoutAnOriginNoCorsHeaderIsSent) {
    const auto reply = answer_reply({true, 4294967295u, "{}"}, "");
    EXPECT_EQ(reply.headers, (std::vector<config::Header>{
                                 {"Content-Type", "application/json"},
                                 {"X-Brelvanth-Callback", "4294967295"},
                             }));
}

// Unlike an answer, a dropped call has no callback header, so the reply names no callback.
TEST(IpcProtocol, ADroppedCallIsFinishedEmptyWithoutAnAnswer) {
    const auto reply = dropped_reply();
    EXPECT_EQ(reply.status, 204);
    EXPECT_TRUE(reply.headers.empty());
    EXPECT_TRUE(reply.body.empty());
}

}  // namespace
}  // namespace cdm::gtk::ipc
