// A streaming read of a call's JSON argument text that keeps only what the command
// declares: the members of the top-level object whose names are the command's keys.
// Every other member, nested value and string is checked and passed over without
// being built, so decoding needs little more memory than the values it keeps.
//
// The text is read as strict JSON (RFC 8259): one value, white space around it, an
// optional UTF-8 byte order mark before it, strings of well-formed UTF-8 with paired
// surrogate escapes, numbers that fit a double. When a key occurs more than once,
// its last member counts. Errors are described in the bridge's own words, with the
// byte offset where the text went wrong.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cdm::bridge {

// What the argument object holds at one declared key.
struct ArgumentMember {
    enum class State {
        absent,  // no such member (or the text is not an object)
        text,    // a JSON string: `value` is its decoded text
        other,   // any other JSON value: `value` is its {kind} ("null", "integer `5`", "map", ...)
    };
    State state = State::absent;
    std::string value;
};

// The members at `keys` (in their order), or the syntax error's detail text
// ("syntax error: ..."). A NUL byte anywhere ends no JSON text and is reported first.
std::expected<std::vector<ArgumentMember>, std::string> read_argument_members(std::string_view json,
                                                                              std::span<const std::string> keys);

}  // namespace cdm::bridge
