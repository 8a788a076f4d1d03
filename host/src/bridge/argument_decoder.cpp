/*
 * Turns a call's payload into the string values of a command's declared arguments, in the order of
 * the specs. The payload's text goes to read_argument_members, which picks out the declared keys,
 * and the state of each member then becomes a value or an error text. The caller gets either all
 * values or one message, never a partial list.
 */
#include "bridge/argument_decoder.hpp"

#include "bridge/argument_reader.hpp"

namespace cdm::bridge {
namespace {

std::string invalid_args(std::string_view key, std::string_view name, std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(name).append("`: ").append(detail);
    return text;
}

}  // namespace

std::expected<Args, std::string> decode_arguments(std::string_view command_name, const std::vector<ArgSpec>& specs,
                                                  const Payload& payload) {
    Args values;
    // Without declared arguments the payload is not looked at, so even malformed text passes here.
    if (specs.empty()) return values;
    const auto text = payload_text(payload);
    if (!text) {
        // A bytes payload fails as a whole, so the error names the first declared key; a syntax
        // error below does likewise.
        const std::string& key = specs.front().key;
        std::string detail = "command ";
        detail.append(command_name)
            .append(" expected a value for key ")
            .append(key)
            .append(" but the IPC call used a bytes payload");
        return std::unexpected(invalid_args(key, command_name, detail));
    }
    std::vector<std::string> keys;
    keys.reserve(specs.size());
    for (const ArgSpec& arg : specs) keys.push_back(arg.key);
    // Only the declared members are kept; the rest of the text is checked and passed over.
    auto members = read_argument_members(*text, keys);
    if (!members) return std::unexpected(invalid_args(specs.front().key, command_name, members.error()));
    values.reserve(specs.size());
    for (std::size_t k = 0; k < specs.size(); ++k) {
        const std::string& key = specs[k].key;
        // The reader returns one member per key in key order, so k indexes both lists.
        ArgumentMember& member = (*members)[k];
        switch (member.state) {
            case ArgumentMember::State::absent: {
                std::string detail = "command ";
                detail.append(command_name).append(" missing required key ").append(key);
                return std::unexpected(invalid_args(key, command_name, detail));
            }
            case ArgumentMember::State::other:
                return std::unexpected(
                    invalid_args(key, command_name, "invalid type: " + member.value + ", expected a string"));
            case ArgumentMember::State::text: values.push_back(std::move(member.value)); break;
        }
    }
    return values;
}

}  // namespace cdm::bridge
