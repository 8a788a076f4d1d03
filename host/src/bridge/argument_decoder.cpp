#include "bridge/argument_decoder.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "bridge/json_writer.hpp"

namespace cdm::bridge {
namespace {

std::string invalid_args(std::string_view key, std::string_view name, std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(name).append("`: ").append(detail);
    return text;
}

// The {kind} of a JSON value that is not a string.
std::string kind_of(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null: return "null";
        case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case T::number_integer:
        case T::number_unsigned: {
            char buf[24];
            const auto r = value.type() == T::number_integer
                               ? std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>())
                               : std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>());
            return "integer `" + std::string(buf, r.ptr) + "`";
        }
        case T::number_float: {
            std::string text = "floating point `";
            append_double(text, value.get<double>());
            return text + "`";
        }
        case T::array: return "sequence";
        case T::object: return "map";
        default: return "unexpected value";  // binary and discarded values do not come from text
    }
}

}  // namespace

std::expected<Args, std::string> decode_arguments(std::string_view command_name,
                                                  const std::vector<ArgSpec>& specs,
                                                  const Payload& payload) {
    Args values;
    if (specs.empty()) return values;
    if (std::holds_alternative<RawBytes>(payload)) {
        const std::string& key = specs.front().key;
        std::string detail = "command ";
        detail.append(command_name).append(" expected a value for key ").append(key).append(
            " but the IPC call used a bytes payload");
        return std::unexpected(invalid_args(key, command_name, detail));
    }
    const std::string& text = std::get<std::string>(payload);
    // The reader takes a NUL byte for the end of its input and would accept what
    // stands before it; no JSON text holds one outside a string, and none inside.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        return std::unexpected(invalid_args(specs.front().key, command_name,
                                            "syntax error: NUL byte in the JSON text at offset " +
                                                std::to_string(nul)));
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers too large for a double.
        return std::unexpected(invalid_args(specs.front().key, command_name, e.what()));
    }
    values.reserve(specs.size());
    for (const ArgSpec& arg : specs) {
        const nlohmann::json* member = nullptr;
        if (object.is_object()) {
            const auto it = object.find(arg.key);
            if (it != object.end()) member = &*it;
        }
        if (member == nullptr) {
            std::string detail = "command ";
            detail.append(command_name).append(" missing required key ").append(arg.key);
            return std::unexpected(invalid_args(arg.key, command_name, detail));
        }
        if (!member->is_string())
            return std::unexpected(
                invalid_args(arg.key, command_name, "invalid type: " + kind_of(*member) + ", expected a string"));
        values.push_back(member->get_ref<const std::string&>());
    }
    return values;
}

}  // namespace cdm::bridge
