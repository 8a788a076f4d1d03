// The transport's call line: any request body either gives the five fields and
// leaves exactly the payload, or gives nothing and leaves the body as it was; the
// fields that come out travel back through the line unchanged; an answer's reply
// is "<id> <JSON>".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "transport/wire_format.hpp"

namespace {

namespace transport = cdm::transport;

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

void check_fields(std::string_view line, const transport::CallLine& call) {
    // The kind, two decimal ids and the name field end at the first four spaces;
    // the key is everything after the fourth.
    std::string_view rest = line;
    std::string_view field[4];
    for (auto& f : field) {
        const std::size_t space = rest.find(' ');
        FUZZ_CHECK(space != std::string_view::npos);
        f = rest.substr(0, space);
        rest.remove_prefix(space + 1);
    }
    FUZZ_CHECK(field[0] == (call.bytes ? transport::bytes_payload : transport::json_payload));
    FUZZ_CHECK(all_digits(field[1]) && all_digits(field[2]));
    FUZZ_CHECK(transport::parse_callback_id(field[1]) == call.success_id);
    FUZZ_CHECK(transport::parse_callback_id(field[2]) == call.error_id);
    FUZZ_CHECK(call.name == transport::decode_command_name(field[3]));
    FUZZ_CHECK(call.key == rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> original(data, data + size);
    std::vector<std::uint8_t> body = original;
    const auto call = transport::take_call_line(body);

    std::size_t newline = 0;
    while (newline < size && data[newline] != '\n') ++newline;
    const std::string_view line(reinterpret_cast<const char*>(data), newline);

    if (!call) {
        // Not a call of the bridge script: the body is untouched, and the line alone
        // does not parse either.
        FUZZ_CHECK(body == original);
        if (newline < size) FUZZ_CHECK(!transport::parse_call_line(line).has_value());
        return 0;
    }
    FUZZ_CHECK(newline < size);
    FUZZ_CHECK(body ==
               std::vector<std::uint8_t>(original.begin() + static_cast<std::ptrdiff_t>(newline) + 1, original.end()));
    const auto again = transport::parse_call_line(line);
    FUZZ_CHECK(again.has_value());
    check_fields(line, *call);

    // The fields as the bridge script would send them read back the same.
    const std::string rebuilt = std::string(call->bytes ? transport::bytes_payload : transport::json_payload) + " " +
                                std::to_string(call->success_id) + " " + std::to_string(call->error_id) + " " +
                                cdm::fuzz::percent_encode_all(call->name) + " " + call->key;
    const auto reread = transport::parse_call_line(rebuilt);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->bytes == call->bytes && reread->success_id == call->success_id &&
               reread->error_id == call->error_id && reread->name == call->name && reread->key == call->key);

    // The reply to a document of any origin carries the id, one space, the JSON.
    cdm::bridge::CommandAnswer answer{false, call->error_id, "\"x\""};
    const auto reply = transport::answer_reply(answer, call->key);
    const std::string expected = std::to_string(call->error_id) + " \"x\"";
    FUZZ_CHECK(reply.status == 200);
    FUZZ_CHECK(std::string(reply.body.begin(), reply.body.end()) == expected);
    FUZZ_CHECK(reply.headers.size() == (call->key.empty() ? 1u : 2u));
    return 0;
}
