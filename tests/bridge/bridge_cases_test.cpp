// Calls through the application's real registry: every refusal text, every {kind},
// the key and origin rules, name exactness, extra members, raw bytes, invalid JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/drop_report.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

using bridge::DispatchResult;
using bridge::Payload;
using bridge::RawBytes;

// Copies the characters, so the payload doesn't depend on the text passed in. A literal converts
// to a string_view that ends at its first NUL; the texts passed here hold none.
RawBytes bytes(std::string_view s) { return RawBytes{{s.begin(), s.end()}}; }

// One call and everything expected of its outcome. The answer's id is not stored, because the test
// derives it from success.
struct Case {
    const char* label;
    // A std::string and not a plain pointer, so that a name may hold a NUL byte, as the
    // name_with_nul row needs.
    std::string name;
    // Either JSON text or RawBytes. The alternative matters and not just the content:
    // `{"query":"x"}` answers the query as text but fails as raw bytes.
    Payload payload;
    // What dispatch returns, which is not yet the outcome of the command: a call with a bad
    // argument is started and still ends with success false.
    DispatchResult result;
    bool success;
    // Includes the surrounding quotes and the escapes, because an answer here is itself a JSON
    // string.
    std::string json;  // the answer's exact text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

const char* const q = "query_cdm_matrix";
// The rows that use this command all expect a failure or a refusal; no row in these tests expects
// an answer from a successful ingest.
const char* const ingest = "ingest_documents_folder";

// Builds the table that both parameterized tests run through. Where a limit matters, the rows sit
// on both sides of it: 18446744073709551615 is the largest unsigned 64-bit value and is reported
// as an integer, while one more no longer fits and is reported as floating point
// `1.8446744073709552e+19`.
std::vector<Case> cases() {
    constexpr auto started = DispatchResult::started;
    constexpr auto refused = DispatchResult::refused;
    constexpr auto not_found = DispatchResult::not_found;
    // In the name_with_nul row the length 17 is given by hand, 16 letters and the NUL, since a
    // string built from the bare literal would end before the NUL and name the real command. The
    // two rows with a blank before or after the name show that nothing is trimmed. Rows that are
    // refused or not found have success false throughout.
    return {
        // The query command's answer, the query inserted unchanged.
        {"query_answer", q, R"({"query":"GST mismatch"})", started, true,
         R"("Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index")"},
        {"query_empty_text_is_valid", q, R"({"query":""})", started, true,
         R"("Sub-millisecond match found for '': 0.04ms via In-Memory Inverted Index")"},
        {"query_blanks_kept", q, R"({"query":"  GST  "})", started, true,
         R"("Sub-millisecond match found for '  GST  ': 0.04ms via In-Memory Inverted Index")"},
        {"query_escapes", q, R"({"query":"say \"hi\" \\ / \u00e9\u20ac\n\t\u0001\u001f\u007f"})", started, true,
         "\"Sub-millisecond match found for 'say \\\"hi\\\" \\\\ / \xC3\xA9\xE2\x82\xAC\\n\\t\\u0001\\u001f\x7F"
         "': 0.04ms via In-Memory Inverted Index\""},
        {"extra_members_ignored", q, R"({"folderPath":7,"Query":null,"query":"x","more":{"a":[1]}})", started, true,
         R"("Sub-millisecond match found for 'x': 0.04ms via In-Memory Inverted Index")"},

        // Missing keys: keys are matched exactly, a non-object payload has no members.
        {"no_argument_object", q, "{}", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix missing required key query")"},
        {"key_in_other_case", q, R"({"Query":"x"})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix missing required key query")"},
        {"snake_case_key_not_converted", ingest, R"({"folder_path":"/tmp"})", started, false,
         R"("invalid args `folderPath` for command `ingest_documents_folder`: command ingest_documents_folder missing required key folderPath")"},
        {"array_text_has_no_members", q, R"(["query"])", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix missing required key query")"},
        {"string_text_has_no_members", q, R"("query")", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix missing required key query")"},

        // {kind} of a present member that is not a string.
        {"kind_null", q, R"({"query":null})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: null, expected a string")"},
        {"kind_true", q, R"({"query":true})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: boolean `true`, expected a string")"},
        {"kind_false", ingest, R"({"folderPath":false})", started, false,
         R"("invalid args `folderPath` for command `ingest_documents_folder`: invalid type: boolean `false`, expected a string")"},
        {"kind_integer", q, R"({"query":5})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: integer `5`, expected a string")"},
        {"kind_negative_integer", q, R"({"query":-7})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: integer `-7`, expected a string")"},
        {"kind_zero", q, R"({"query":0})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: integer `0`, expected a string")"},
        {"kind_largest_unsigned", q, R"({"query":18446744073709551615})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: integer `18446744073709551615`, expected a string")"},
        {"kind_smallest_signed", q, R"({"query":-9223372036854775808})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: integer `-9223372036854775808`, expected a string")"},
        {"kind_beyond_64_bits", q, R"({"query":18446744073709551616})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `1.8446744073709552e+19`, expected a string")"},
        {"kind_float", q, R"({"query":1.5})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `1.5`, expected a string")"},
        {"kind_negative_float", q, R"({"query":-0.25})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `-0.25`, expected a string")"},
        {"kind_float_written_whole", q, R"({"query":2.0})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `2.0`, expected a string")"},
        {"kind_float_large", q, R"({"query":1e300})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `1e+300`, expected a string")"},
        {"kind_float_small", q, R"({"query":2.5e-7})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: floating point `2.5e-7`, expected a string")"},
        {"kind_empty_array", q, R"({"query":[]})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: sequence, expected a string")"},
        {"kind_array", ingest, R"({"folderPath":["/tmp"]})", started, false,
         R"("invalid args `folderPath` for command `ingest_documents_folder`: invalid type: sequence, expected a string")"},
        {"kind_map", q, R"({"query":{"query":"x"}})", started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: invalid type: map, expected a string")"},

        // Raw bytes never carry arguments.
        {"raw_bytes", q, bytes("[1,2,3]"), started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key query but the IPC call used a bytes payload")"},
        {"raw_bytes_empty", ingest, RawBytes{}, started, false,
         R"("invalid args `folderPath` for command `ingest_documents_folder`: command ingest_documents_folder expected a value for key folderPath but the IPC call used a bytes payload")"},
        {"raw_bytes_of_an_object", q, bytes(R"({"query":"x"})"), started, false,
         R"("invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key query but the IPC call used a bytes payload")"},

        // Names are compared byte for byte; the text repeats the name as sent.
        {"name_first_letter_upper", "Query_cdm_matrix", "{}", not_found, false,
         R"("Command Query_cdm_matrix not found")"},
        {"name_trailing_blank", "query_cdm_matrix ", "{}", not_found, false,
         R"("Command query_cdm_matrix  not found")"},
        {"name_leading_blank", " query_cdm_matrix", "{}", not_found, false, R"("Command  query_cdm_matrix not found")"},
        {"name_prefix_only", "query_cdm_matri", "{}", not_found, false, R"("Command query_cdm_matri not found")"},
        {"name_empty", "", "{}", not_found, false, R"("Command  not found")"},
        {"name_with_nul", std::string("query_cdm_matrix\0", 17), "{}", not_found, false,
         R"("Command query_cdm_matrix\u0000 not found")"},
        {"name_escaped_in_text", "a\"b\\c\n", "{}", not_found, false, R"("Command a\"b\\c\n not found")"},
        {"name_plugin_prefix_is_case_sensitive", "Plugin:x", "{}", not_found, false, R"("Command Plugin:x not found")"},

        // "plugin:" names never reach the registry.
        {"plugin_name", "plugin:event|listen", "{}", refused, false,
         R"("Command plugin:event|listen not allowed by ACL")"},
        {"plugin_bare_prefix", "plugin:", "{}", refused, false, R"("Command plugin: not allowed by ACL")"},
        {"plugin_shadowing_a_command", "plugin:query_cdm_matrix", R"({"query":"x"})", refused, false,
         R"("Command plugin:query_cdm_matrix not allowed by ACL")"},
    };
}

// Runs each row of the table through two tests, once with a payload the call owns and once with
// one it merely views, so a new row is checked both ways without further code.
class BridgeCase : public ::testing::TestWithParam<Case> {
protected:
    // Built on the first call and then shared by the cases that run in this process. A row must
    // therefore leave nothing behind in the registry or its pool that would change another row's
    // answer.
    static AppRegistry& app() {
        static AppRegistry instance;
        return instance;
    }
};

TEST_P(BridgeCase, AnswersExactly) {
    const Case& c = GetParam();
    const Outcome out = send_with_workers_held(app().registry, *app().pool, AppRegistry::threads, c.name, c.payload);
    EXPECT_EQ(out.result, c.result);
    // Stops the test when no answer came, because the lines below dereference the optional.
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(out.answer->success, c.success);
    // Ties the id to the outcome: the right text sent under the other id would still fail here.
    EXPECT_EQ(out.answer->id, c.success ? success_id : error_id);
    EXPECT_EQ(out.answer->json, c.json);
    // Refusals are answered at once, on the calling thread; a started call never is:
    // its arguments, handler and encoding all run on a worker.
    const bool refused = c.result != DispatchResult::started;
    EXPECT_EQ(out.answered_before_return, refused);
    EXPECT_EQ(out.answered_on_calling_thread, refused);
}

// The same call with its payload viewed in place, in a buffer of its transport's: the
// same answer, and the buffer is let go of before the answer comes back.
TEST_P(BridgeCase, AnswersTheSameWithThePayloadViewedInPlace) {
    const Case& c = GetParam();
    // Null for a text payload. The pointer serves twice: it selects the bytes to copy below, and
    // its being set becomes the flag that marks the view as raw.
    const auto* raw = std::get_if<RawBytes>(&c.payload);
    // Both kinds of payload end up as bytes in one shared string, which plays the transport's
    // buffer. From here on the flag alone tells raw bytes from text.
    auto buffer = std::make_shared<const std::string>(raw ? std::string(raw->bytes.begin(), raw->bytes.end())
                                                          : std::get<std::string>(c.payload));
    // A weak pointer watches the buffer without keeping it alive, so it shows when the last owner
    // has let go.
    const std::weak_ptr<const std::string> watch = buffer;
    // Has to be taken before the buffer is moved, as the moved-from pointer is null. The view
    // stays valid after the move, because moving a shared_ptr hands over ownership and leaves the
    // string where it is.
    const std::string_view data(*buffer);
    // Moving the buffer in leaves this test without an owner of its own; a copy would keep the
    // string alive and make the last check fail.
    const Outcome out = send_with_workers_held(app().registry, *app().pool, AppRegistry::threads, c.name,
                                               bridge::PayloadView{std::move(buffer), data, raw != nullptr});
    EXPECT_EQ(out.result, c.result);
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(out.answer->success, c.success);
    EXPECT_EQ(out.answer->json, c.json);
    // Fails if a copy of the owning pointer is still held somewhere after the call, for instance
    // by a finished task.
    EXPECT_TRUE(watch.expired());
}

// The label becomes the last part of the test's name, as in
// Registry/BridgeCase.AnswersExactly/query_answer. GoogleTest therefore needs labels that are
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registry, BridgeCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The JSON reader takes a NUL byte for the end of its input; a payload holding one is
// no JSON text, wherever the NUL stands, and the handler never sees a cut-off value.
TEST(BridgeInvalidJson, APayloadWithANulByteIsRefusedOnTheCommandKey) {
    AppRegistry app;
    // The lengths are written out because a string built from a bare literal stops at the first
    // NUL. In the first row the object takes 15 bytes, so the NUL stands at offset 15 and the four
    // bytes of junk bring the length to 20. Cut at the NUL, that row would be a valid query for
    // abc, which is just what must not be answered.
    const struct {
        const char* name;
        const char* key;
        std::string payload;
        // Zero-based byte position of the NUL in the whole payload. For the NUL inside the value,
        // `{"query":` fills offsets 0 to 8, the quote is at 9, the a at 10 and the NUL at 11.
        std::size_t offset;
    } table[] = {
        {q, "query", std::string("{\"query\":\"abc\"}\0junk", 20), 15},
        {q, "query", std::string("{\"query\":\"abc\"}\0", 16), 15},
        {q, "query", std::string("123\0", 4), 3},
        {q, "query", std::string("\0", 1), 0},
        {q, "query", std::string("{\"query\":\"a\0b\"}", 15), 11},
        {ingest, "folderPath", std::string("{\"folderPath\":\"/tmp\"}\0", 22), 21},
    };
    for (const auto& row : table) {
        const Outcome out =
            send_with_workers_held(app.registry, *app.pool, AppRegistry::threads, row.name, row.payload);
        // The name and the origin are in order, so the call starts; a bad payload shows up only in
        // the answer.
        EXPECT_EQ(out.result, DispatchResult::started);
        EXPECT_FALSE(out.answered_before_return);  // decoded on a worker, never in dispatch()
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_FALSE(out.answer->success);
        // The key comes from the command and not from the payload: the row `123` has no members at
        // all and is still reported on `query`.
        const std::string text = "invalid args `" + std::string(row.key) + "` for command `" + row.name +
                                 "`: syntax error: NUL byte in the JSON text at offset " + std::to_string(row.offset);
        EXPECT_EQ(out.answer->json, bridge::json_string(text)) << row.offset;
    }
}

// A payload that JSON cannot read fails on the command's key with a syntax error in
// the bridge's own words: what is wrong and at which byte offset, never a library's
// name, exception class or code number.
TEST(BridgeInvalidJson, FailsOnTheCommandKeyWithASyntaxErrorInTheBridgesOwnWords) {
    // One registry serves the whole table, so each row also shows that the bad payloads before it
    // did not stop the workers from answering.
    AppRegistry app;
    // Offsets are zero-based bytes, and `{"query":` takes nine of them, so a value starts at 9 and
    // the text inside its quotes at 10. A bad number or literal is reported at its first byte, a
    // bad escape at its backslash, an unterminated string at its opening quote, and an early end
    // at the length of the text. The number out of range at offset 24 lies in a member the command
    // does not use, so skipped members are checked as well.
    const struct {
        const char* name;
        const char* key;
        std::string payload;
        const char* detail;
    } table[] = {
        {q, "query", "{x", "syntax error: unexpected 'x' at offset 1, expected a member name in double quotes"},
        {q, "query", "", "syntax error: unexpected end of the text at offset 0, expected a value"},
        {q, "query", "  \r\n\t", "syntax error: unexpected end of the text at offset 5, expected a value"},
        {q, "query", R"({"query":"a")",
         "syntax error: unexpected end of the text at offset 12, expected ',' or '}' after a member"},
        {q, "query", R"({"query":"a"} trailing)",
         "syntax error: unexpected 't' at offset 14, expected the end of the text"},
        {q, "query", R"({"query":"a"}{})", "syntax error: unexpected '{' at offset 13, expected the end of the text"},
        {q, "query", R"({"query" "a"})", "syntax error: unexpected '\"' at offset 9, expected ':' after a member name"},
        {q, "query", R"({"query":"a",})",
         "syntax error: unexpected '}' at offset 13, expected a member name in double quotes"},
        {q, "query", R"({"query":[1 2]})",
         "syntax error: unexpected '2' at offset 12, expected ',' or ']' after an element"},
        {q, "query", R"({"query":[1,]})", "syntax error: unexpected ']' at offset 12, expected a value"},
        {q, "query", R"({"query":'a'})", "syntax error: unexpected ''' at offset 9, expected a value"},
        {q, "query", R"({"query":1e400})", "syntax error: number out of range at offset 9"},
        {q, "query", R"({"query":"x","d":[[{"e":-1.7976931348623159e308}]]})",
         "syntax error: number out of range at offset 24"},
        {q, "query", R"({"query":01})",
         "syntax error: unexpected '1' at offset 10, expected ',' or '}' after a member"},
        {q, "query", R"({"query":-})", "syntax error: invalid number at offset 9"},
        {q, "query", R"({"query":1.})", "syntax error: invalid number at offset 9"},
        {q, "query", R"({"query":1e+})", "syntax error: invalid number at offset 9"},
        {q, "query", R"({"query":tru})", "syntax error: invalid literal at offset 9"},
        {q, "query", R"({"query":True})", "syntax error: unexpected 'T' at offset 9, expected a value"},
        {q, "query", "{\"query\":\"\xC3\x28\"}", "syntax error: ill-formed UTF-8 in a string at offset 10"},
        {q, "query", "{\"query\":\"x\",\"\xED\xA0\x80\":1}", "syntax error: ill-formed UTF-8 in a string at offset 14"},
        {q, "query", "{\"query\":\xC3\xA9}", "syntax error: unexpected byte 0xC3 at offset 9, expected a value"},
        {q, "query", "\xEF\xBB{}", "syntax error: unexpected byte 0xEF at offset 0, expected a value"},
        {q, "query", R"({"query":"\uD800"})", "syntax error: lone surrogate \\uD800 in a string at offset 10"},
        {q, "query", R"({"query":"\udbff\u0041"})", "syntax error: lone surrogate \\uDBFF in a string at offset 10"},
        {q, "query", R"({"query":"ab\uDC00"})", "syntax error: lone surrogate \\uDC00 in a string at offset 12"},
        {q, "query", R"({"\uD800":"x"})", "syntax error: lone surrogate \\uD800 in a string at offset 2"},
        {q, "query", R"({"query":"\u12G4"})", "syntax error: \\u escape without four hexadecimal digits at offset 10"},
        {q, "query", R"({"query":"\q"})", "syntax error: invalid escape sequence at offset 10"},
        {q, "query", "{\"query\":\"a\r\"}",
         "syntax error: control character U+000D in a string at offset 11, which must be written as an escape"},
        {q, "query", R"({"query":"abc)", "syntax error: unterminated string starting at offset 9"},
        {q, "query", R"({"query":"abc\)", "syntax error: unterminated string ending in a backslash at offset 13"},
        {q, "query", "[[[[[[[[", "syntax error: unexpected end of the text at offset 8, expected a value"},
        {ingest, "folderPath", "not json", "syntax error: invalid literal at offset 0"},
    };
    for (const auto& row : table) {
        // Names the payload in a failure message, as the checks in the loop are the same for all
        // rows.
        SCOPED_TRACE(row.payload);
        const Outcome out =
            send_with_workers_held(app.registry, *app.pool, AppRegistry::threads, row.name, row.payload);
        EXPECT_EQ(out.result, DispatchResult::started);
        EXPECT_FALSE(out.answered_before_return);  // decoded on a worker, never in dispatch()
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_FALSE(out.answer->success);
        const std::string text =
            "invalid args `" + std::string(row.key) + "` for command `" + row.name + "`: " + row.detail;
        EXPECT_EQ(out.answer->json, bridge::json_string(text));
        // Parses the answer with the JSON library, a check that does not lean on json_string,
        // which built the expected text. It matters where the payload held ill-formed UTF-8 or
        // control characters that could have leaked into the message.
        EXPECT_TRUE(nlohmann::json::accept(out.answer->json)) << out.answer->json;
    }
}

// What JSON allows is read as it always was: white space and a byte order mark around
// the object, escapes, numbers at the edges of their kinds, the last of repeated
// members, and members nested at any depth, which are passed over.
TEST(BridgeArguments, JsonAtItsEdgesIsReadAsBefore) {
    AppRegistry app;
    // Expected answer to a query that was read. It goes through json_string, so a row can give the
    // decoded characters, a NUL among them, and leave the escaping to it.
    const auto answer = [](std::string_view query) {
        return bridge::json_string("Sub-millisecond match found for '" + std::string(query) +
                                   "': 0.04ms via In-Memory Inverted Index");
    };
    // Expected failure for a value that is not a string. The number in it is the value after
    // parsing, not as sent: `1E2` comes back as `100.0`.
    const auto kind = [](std::string_view k) {
        return bridge::json_string("invalid args `query` for command `query_cdm_matrix`: invalid type: " +
                                   std::string(k) + ", expected a string");
    };
    // 100,000 arrays inside one another, about 200 kB of text. A reader that called itself once
    // per level could run out of stack here. The query stands after the arrays, so they have to be
    // passed over in full before it is found.
    const std::string deep = R"({"d":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"query":"deep"})";
    // Repeated members: the last one counts even if it is worse, so "first" followed by null fails
    // with kind null. Numbers: `-0` is the integer 0 but `-0.0` keeps its sign, and
    // -9223372036854775809, one below the smallest signed 64-bit value, turns into floating point.
    // Too small and too large differ: `1e-400` is read as 0.0, while `1e400` in the test above is
    // a syntax error. Members called query inside other objects do not count.
    const struct {
        std::string payload;
        bool success;
        std::string json;
    } table[] = {
        {"\xEF\xBB\xBF{\"query\":\"bom\"}", true, answer("bom")},
        {" \t\r\n{ \"query\" : \"x\" } \n", true, answer("x")},
        {R"({"query":5,"query":"last"})", true, answer("last")},
        {R"({"query":"first","query":null})", false, kind("null")},
        {R"({"a":{"query":1},"query":"top","b":[{"query":2}]})", true, answer("top")},
        {R"({"query":"\ud83d\ude00 \u00E9 \u0000 \/ \b\f\n\r\t"})", true,
         answer("\xF0\x9F\x98\x80 \xC3\xA9 " + std::string(1, '\0') + " / \b\f\n\r\t")},
        {R"({"query":-0})", false, kind("integer `0`")},
        {R"({"query":-0.0})", false, kind("floating point `-0.0`")},
        {R"({"query":1e-400})", false, kind("floating point `0.0`")},
        {R"({"query":1E2})", false, kind("floating point `100.0`")},
        {R"({"query":-9223372036854775809})", false, kind("floating point `-9.223372036854776e+18`")},
        {R"({"query":123456789012345678901234567890})", false, kind("floating point `1.2345678901234568e+29`")},
        {R"({"query":1.7976931348623157e308})", false, kind("floating point `1.7976931348623157e+308`")},
        {R"({"query":"x","d":[1e308,-1e-400,123456789012345678901234567890,{"e":[true,false,null]}]})", true,
         answer("x")},
        {deep, true, answer("deep")},
    };
    for (const auto& row : table) {
        // Cut to 80 characters so that a failure in the deeply nested row does not print its whole
        // payload.
        SCOPED_TRACE(row.payload.substr(0, 80));
        const Outcome out = send_with_workers_held(app.registry, *app.pool, AppRegistry::threads, q, row.payload);
        EXPECT_FALSE(out.answered_before_return);
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_EQ(out.answer->success, row.success);
        EXPECT_EQ(out.answer->json, row.json);
    }
}

TEST(BridgeOrigin, LocalOnlyForTheHostsOwnSchemesUnderLocalhost) {
    // Made from base::scheme_origins(), because the table spells its addresses in the scheme form.
    // The tests that send calls use os::host_origins(), whose spelling depends on the platform.
    const auto policy = bridge::OriginPolicy::of(base::scheme_origins());
    const struct {
        const char* origin;
        bool local;
    } table[] = {
        {"brelvanth://localhost", true},
        {"brelvanth-ipc://localhost", true},
        {"brelvanth://localhost/", false},
        {"brelvanth://localhost/index.html", false},
        {"brelvanth://localhost:80", false},
        {"brelvanth://localhost:", false},
        {"brelvanth://user@localhost", false},
        {"brelvanth://localhost.example.com", false},
        {"brelvanth://evil.localhost", false},
        {"brelvanth://127.0.0.1", false},
        {"brelvanth://LOCALHOST", false},
        {"BRELVANTH://localhost", false},
        {"https://localhost", false},
        {"http://localhost", false},
        {"brelvanth-ipcx://localhost", false},
        {"xbrelvanth://localhost", false},
        {"://localhost", false},
        {"localhost", false},
        {"brelvanth://", false},
        {"brelvanth:localhost", false},
        {"null", false},
        {"", false},
        {"brelvanth://localhost?x", false},
        {"brelvanth://localhost#x", false},
        {" brelvanth://localhost", false},
        {"brelvanth://localhost ", false},
    };
    for (const auto& row : table) {
        // The quotes around the origin make a leading or trailing blank, or an empty origin,
        // visible in a failure message.
        EXPECT_EQ(policy.is_local(row.origin), row.local) << '"' << row.origin << '"';
    }
    // A policy without entries treats nothing as local, not even the application's own origin;
    // there is no built-in default.
    const bridge::OriginPolicy nothing_local{};
    EXPECT_FALSE(nothing_local.is_local("brelvanth://localhost"));
    const bridge::OriginPolicy odd{{""}};
    EXPECT_FALSE(odd.is_local("://localhost"));
}

TEST(BridgeOrigin, ForeignDocumentsAreRefusedBeforeLookup) {
    AppRegistry app;
    // The transport's origin as this platform spells it.
    const std::string transport = os::host_origins().transport;
    // The order of the checks shows in two rows with the same unknown name: sent from "null" it is
    // refused, sent from the transport's origin it is not found. A foreign document thus cannot
    // learn from the answer which commands exist.
    const struct {
        std::string origin;
        const char* name;
        DispatchResult result;
        std::string json;
    } table[] = {
        {"https://example.com", q, DispatchResult::refused, R"("Command query_cdm_matrix not allowed by ACL")"},
        {"brelvanth://localhost:8080", ingest, DispatchResult::refused,
         R"("Command ingest_documents_folder not allowed by ACL")"},
        {"null", "no_such_command", DispatchResult::refused, R"("Command no_such_command not allowed by ACL")"},
        {"", "plugin:x", DispatchResult::refused, R"("Command plugin:x not allowed by ACL")"},
        {transport, "no_such_command", DispatchResult::not_found, R"("Command no_such_command not found")"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.origin);
        // The payload carries the keys of both commands, so a refusal cannot be put down to an
        // absent argument.
        const Outcome out = send_with_workers_held(app.registry, *app.pool, AppRegistry::threads, row.name,
                                                   std::string(R"({"query":"x","folderPath":"/"})"), row.origin);
        EXPECT_EQ(out.result, row.result);
        // Holds for the not-found row too: neither outcome needs a worker.
        EXPECT_TRUE(out.answered_before_return);
        EXPECT_TRUE(out.answered_on_calling_thread);
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_FALSE(out.answer->success);
        EXPECT_EQ(out.answer->id, error_id);
        EXPECT_EQ(out.answer->json, row.json);
    }
    // The counterpart to the rows above: a known command from the transport's origin gets through
    // and is answered from a worker.
    const Outcome ipc = send_with_workers_held(app.registry, *app.pool, AppRegistry::threads, q,
                                               std::string(R"({"query":"x"})"), transport);
    ASSERT_TRUE(ipc.answer.has_value());
    EXPECT_TRUE(ipc.answer->success);
    EXPECT_FALSE(ipc.answered_before_return);
    EXPECT_FALSE(ipc.answered_on_calling_thread);
}

TEST(BridgeKey, WrongKeysAreDroppedUnansweredAndReportedWithoutFloodingOrTheKey) {
    AppRegistry app;
    // A copy of the right key, from which the wrong ones are made by small changes.
    const std::string key(app.registry.key().text());
    std::string one_off = key;
    // Changes the last of the key's 20 characters. Choosing b when it is already a, and a
    // otherwise, guarantees a difference whatever the key is.
    one_off[19] = one_off[19] == 'a' ? 'b' : 'a';
    // Seven near misses. Some have the right length, such as one changed character, 20 NUL bytes
    // or a blank in front, so a check of the length alone would let them in. Others are one
    // character too long or too short, which a comparison of just the common part would let in.
    const std::string wrong_keys[] = {
        "", one_off, key + "x", key.substr(0, 19), key.substr(1), std::string(20, '\0'), " " + key.substr(1),
    };
    // Taken before the first drop and read after the last, so the measured time covers all the
    // drops and the limit on lines below cannot come out too low.
    const auto started = std::chrono::steady_clock::now();
    std::string err;
    for (const std::string& wrong : wrong_keys) {
        // Traces the length and not the text, as some of these strings hold all or nearly all of
        // the right key.
        SCOPED_TRACE(wrong.size());
        // Even names and origins that would be refused are dropped first, without an answer.
        for (const char* name : {q, "plugin:x", "nope"}) {
            ::testing::internal::CaptureStderr();
            // With seven keys and three names this makes 21 dropped calls. The error output of
            // each is added to err in order, so the checks after the loop see one continuous
            // record.
            const Outcome out =
                send(app.registry, name, std::string(R"({"query":"x"})"), os::host_origins().page, wrong);
            err += ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(out.result, DispatchResult::dropped);
            EXPECT_FALSE(out.answered_before_return);
            EXPECT_FALSE(out.answer.has_value());
            // The same decision asked for directly, without a call.
            EXPECT_FALSE(app.registry.admits(wrong));
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // The first drop has its line; the rest are counted into at most one line per
    // report interval (the exact rule: DropReport's own test).
    const auto lines = std::count(err.begin(), err.end(), '\n');
    EXPECT_GE(lines, 1) << err;
    // Dividing the durations gives the number of full intervals that passed. A run of less than
    // one interval allows a single line; with the five-second interval that the DropReport test
    // shows, 12 seconds would allow 1 + 2 = 3.
    EXPECT_LE(lines, 1 + seconds / bridge::drop_report_interval) << err;
    // Needs a registry that has dropped nothing before, since the wording without a count belongs
    // to the first drop. That is why the test makes its own.
    EXPECT_TRUE(err.starts_with("cdm bridge: dropped a call that carried a wrong call key\n")) << err;
    EXPECT_EQ(err.back(), '\n');
    // One of the wrong keys is the right key with an x added, so output that repeated the keys it
    // was sent would be caught here as well.
    EXPECT_EQ(err.find(key), std::string::npos);
    // The registry is unchanged: the right key still works.
    EXPECT_TRUE(app.registry.admits(key));
    const Outcome out = send(app.registry, q, std::string(R"({"query":"x"})"));
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_TRUE(out.answer->success);
}

TEST(DropReport, TheFirstDropHasItsLineTheRestACountAtMostOncePerInterval) {
    using namespace std::chrono_literals;
    // The report is handed its times by the caller, so the test counts from a fixed point and
    // covers seconds without waiting.
    const bridge::DropReport::Clock::time_point t0{};
    const std::string first = "cdm bridge: dropped a call that carried a wrong call key";
    // The number is that of the drops since the last line, with the one that triggers the new line
    // included. One drop takes the singular, "1 more call".
    const auto more = [](int n) {
        return "cdm bridge: dropped " + std::to_string(n) + (n == 1 ? " more call" : " more calls") +
               " that carried a wrong call key";
    };
    struct Case {
        const char* name;
        // Times after the start, in ascending order, one for each call to dropped().
        std::vector<std::chrono::milliseconds> drops;
        std::vector<std::string> lines;  // in order
    };
    // In the third case the drop at 0 ms gets the first line, those at 1 and 2 ms are just
    // counted, and the one at 5,000 ms makes the count 3 and writes it. In the burst 4,999 ms is
    // still inside the interval, so its four later drops stay unreported until another one
    // arrives. In the last case the line at 5,000 ms starts a new interval, which ends at 10,000
    // ms with 5,001, 9,999 and 10,000 counted.
    const std::vector<Case> cases = {
        {"one drop, one line", {0ms}, {first}},
        {"a burst is one line", {0ms, 1ms, 2ms, 3ms, 4'999ms}, {first}},
        {"after the interval the next drop says how many", {0ms, 1ms, 2ms, 5'000ms}, {first, more(3)}},
        {"one more", {0ms, 6'000ms}, {first, more(1)}},
        {"a count line starts the next interval",
         {0ms, 5'000ms, 5'001ms, 9'999ms, 10'000ms},
         {first, more(1), more(3)}},
    };
    for (const auto& c : cases) {
        // A new report for each case, because the count and the time of the last line carry over
        // from one drop to the next.
        bridge::DropReport report;
        std::vector<std::string> lines;
        for (const auto at : c.drops)
            if (auto line = report.dropped(t0 + at)) lines.push_back(std::move(*line));
        // Compares the whole list, so a line too many fails as surely as a wrong count.
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // Twenty thousand forged calls in a burst: one line.
    bridge::DropReport report;
    int written = 0;
    // One drop per microsecond puts the last at 19,999 µs, about 20 ms in and far inside the first
    // interval. has_value() adds 1 for a drop that produced a line and 0 otherwise.
    for (int i = 0; i < 20'000; ++i) written += report.dropped(t0 + std::chrono::microseconds(i)).has_value();
    EXPECT_EQ(written, 1);
}

// Commands of a test registry that break the rules a real handler keeps.
TEST(BridgeFailures, ThrowsAndBadTextBecomeFailureTexts) {
    // The test keeps its own pointer to the pool, as the sending helper needs it beside the
    // registry. The thread count 2 is repeated in that call below, and the two have to be changed
    // together.
    auto pool = std::make_shared<bridge::WorkerPool>(2);
    bridge::CommandRegistry registry(bridge::OriginPolicy::of(os::host_origins()), pool);
    // The commands share one text argument and are all sent a valid "v", so decoding succeeds and
    // a failure comes from the handler or the encoder.
    const std::vector<bridge::ArgSpec> one_arg{{"value", bridge::ArgType::text}};
    // The exception's what() becomes the text of the failure.
    registry.add("throws", one_arg,
                 [](const bridge::Args&) -> bridge::HandlerResult { throw std::runtime_error("handler broke"); });
    // Here too the expected text is what(), whose wording the C++ standard leaves to the library.
    registry.add("throws_bad_alloc", one_arg,
                 [](const bridge::Args&) -> bridge::HandlerResult { throw std::bad_alloc(); });
    // A handler does not return its result as text but a function that writes it later. This one
    // throws after the handler has already succeeded, and the call must still end as a failure.
    registry.add("encoder_throws", one_arg, [](const bridge::Args&) -> bridge::HandlerResult {
        return [](bridge::JsonWriter&) -> std::expected<void, std::string> { throw std::length_error("too long"); };
    });
    // The same stage failing by return value and not by exception; the error text is passed on
    // unchanged.
    registry.add("encoder_fails", one_arg, [](const bridge::Args&) -> bridge::HandlerResult {
        return [](bridge::JsonWriter&) -> std::expected<void, std::string> {
            return std::unexpected("cannot encode this");
        };
    });
    // With add_typed the handler returns a plain value and the registration supplies the encoding.
    // In "ok " followed by 0xFF the bad byte is at offset 3, and the result is turned into a
    // failure that says so, not quietly altered.
    registry.add_typed<std::string>(
        "invalid_utf8_result", one_arg,
        [](const bridge::Args&) -> std::expected<std::string, std::string> { return std::string("ok \xFF"); });
    // An ill-formed error text, unlike a result, is repaired: 0xFF and 0xC3 each become U+FFFD,
    // the bytes EF BF BD, and the readable rest still reaches the caller.
    registry.add_typed<std::string>("invalid_utf8_error", one_arg,
                                    [](const bridge::Args&) -> std::expected<std::string, std::string> {
                                        return std::unexpected(std::string("bad \xFF\xC3 end"));
                                    });
    // The one command here that succeeds, which shows that the failures of the others are their
    // own. Arguments are read by position in the ArgSpec list, so a[0] is "value".
    registry.add_typed<std::string>(
        "echo", one_arg, [](const bridge::Args& a) -> std::expected<std::string, std::string> { return a[0]; });
    // "echo" was added just above, and this second registration has to throw. The echo row in the
    // table then shows that the first handler is still in place.
    EXPECT_THROW(registry.add("echo", one_arg, nullptr), std::logic_error);

    const struct {
        const char* name;
        bool success;
        std::string json;
    } table[] = {
        {"throws", false, R"("handler broke")"},
        {"throws_bad_alloc", false, R"("std::bad_alloc")"},
        {"encoder_throws", false, R"("too long")"},
        {"encoder_fails", false, R"("cannot encode this")"},
        {"invalid_utf8_result", false, R"("invalid UTF-8 in a string at byte offset 3")"},
        {"invalid_utf8_error", false, "\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\""},
        {"echo", true, R"("v")"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // The commands run one after another on the same two workers, so a row that comes after a
        // throwing handler also shows that the pool goes on working.
        const Outcome out = send_with_workers_held(registry, *pool, 2, row.name, std::string(R"({"value":"v"})"));
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_FALSE(out.answered_before_return);
        // The failure is answered from the worker as well, so exceptions have to be caught there;
        // one that escaped a std::thread's function would end the whole process.
        EXPECT_FALSE(out.answered_on_calling_thread);
        EXPECT_EQ(out.answer->success, row.success);
        EXPECT_EQ(out.answer->json, row.json);
    }
}

}  // namespace
}  // namespace cdm::test
