// The wire format of bridge calls between the bridge script and the host.
//
// A call is a POST to "<ipc scheme>://localhost/<encodeURIComponent(name)>" with
//   X-Brelvanth-Name     encodeURIComponent(name), the name the host uses: the URL's
//                        path cannot carry the names "." and "..", which the URL
//                        parser removes as dot segments
//   X-Brelvanth-Key      the call key
//   X-Brelvanth-Success  the success callback id (decimal, 32 bits)
//   X-Brelvanth-Error    the error callback id (decimal, 32 bits)
//   X-Brelvanth-Payload  "json" (the body is JSON text) or "bytes" (raw bytes)
// and the payload as the body. The calling document's origin is taken from the
// "Origin" header, which the engine sets and page script cannot.
//
// An answer is a 200 response whose body is the answer's JSON text and whose
// X-Brelvanth-Callback header names the callback to run. It carries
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

inline constexpr const char* name_header = "X-Brelvanth-Name";
inline constexpr const char* key_header = "X-Brelvanth-Key";
inline constexpr const char* success_header = "X-Brelvanth-Success";
inline constexpr const char* error_header = "X-Brelvanth-Error";
inline constexpr const char* payload_header = "X-Brelvanth-Payload";
inline constexpr const char* callback_header = "X-Brelvanth-Callback";
inline constexpr std::string_view bytes_payload = "bytes";

// The command name from its header: percent-decoded to bytes; a '%' without two
// hexadecimal digits stays as it is.
std::string decode_command_name(std::string_view header);

// A callback id header: decimal digits of a 32-bit unsigned value, else nothing.
std::optional<std::uint32_t> parse_callback_id(std::string_view text);

// The reply that carries one answer to a document of the given origin (as its
// Origin header said; empty when it sent none).
config::PageResponse answer_reply(const bridge::CommandAnswer& answer, std::string_view origin);

// The reply that finishes a dropped call.
config::PageResponse dropped_reply();

}  // namespace cdm::gtk::ipc
