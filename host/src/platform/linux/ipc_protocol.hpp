// The wire format of bridge calls between the bridge script and the host.
//
// A call is a POST to "<ipc scheme>://localhost/<encodeURIComponent(name)>" with one
// header
//   X-Brelvanth-Call: <payload kind> <success id> <error id> <encoded name> <key>
// five fields, each separated by one space:
//   payload kind  "json" (the body is JSON text) or "bytes" (raw bytes)
//   success id,   decimal, 32 bits
//   error id
//   encoded name  encodeURIComponent(name), the name the host uses: the URL's path
//                 cannot carry the names "." and "..", which the URL parser removes
//                 as dot segments
//   key           the call key (its alphabet has no space)
// and the payload as the body. The calling document's origin is taken from the
// "Origin" header, which the engine sets and page script cannot. One header rather
// than one per field: every request header costs the engine work on each call.
//
// An answer is a 200 response whose body is "<callback id> <JSON value>": the
// decimal id of the callback to run, one space, the answer's JSON text. It carries
// Access-Control-Allow-Origin for the calling origin, so a document of any origin
// receives its refusal. A dropped call (wrong key) is finished at once with an
// empty 204 and no CORS header: the calling document sees a failed load, never an
// answer, and the request does not stay open.
//
// Pure functions, no window-system header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "config/page_resolver.hpp"

namespace cdm::gtk::ipc {

inline constexpr const char* call_header = "X-Brelvanth-Call";
inline constexpr std::string_view bytes_payload = "bytes";
inline constexpr std::string_view json_payload = "json";

// The command name from its field: percent-decoded to bytes; a '%' without two
// hexadecimal digits stays as it is.
std::string decode_command_name(std::string_view field);

// A callback id field: decimal digits of a 32-bit unsigned value, else nothing.
std::optional<std::uint32_t> parse_callback_id(std::string_view text);

// The call's fields as its header carries them.
struct CallHeader {
    bool bytes = false;  // the body is raw bytes, not JSON text
    std::uint32_t success_id = 0;
    std::uint32_t error_id = 0;
    std::string name;  // decoded
    std::string key;
};

// The header's fields; nothing when it does not have the five fields in their
// forms. A call without a readable header is not the bridge script's: it is handled
// like one without the key.
std::optional<CallHeader> parse_call_header(std::string_view text);

// The reply that carries one answer to a document of the given origin (as its
// Origin header said; empty when it sent none).
config::PageResponse answer_reply(const bridge::CommandAnswer& answer, std::string_view origin);

// The reply that finishes a dropped call.
config::PageResponse dropped_reply();

}  // namespace cdm::gtk::ipc
