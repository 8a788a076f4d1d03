// Takes a command's arguments out of a call's payload, by key. Runs on a worker
// thread, inside the call's task.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"

namespace cdm::bridge {

// The argument values in the order of `specs`, or the whole failure text
// "invalid args `{key}` for command `{name}`: {detail}" for the first argument
// that cannot be taken. A payload that is not valid JSON (a NUL byte anywhere
// included) fails on the first key, with a "syntax error: ..." detail that says what
// is wrong and at which byte offset. Members that no argument uses are never built.
std::expected<Args, std::string> decode_arguments(std::string_view command_name, const std::vector<ArgSpec>& specs,
                                                  const Payload& payload);

}  // namespace cdm::bridge
