// The wire format of bridge calls between the bridge script and the host.
//
// A call is a POST to "<transport origin>/<encodeURIComponent(name)>" whose
// body is the call's line, a line feed, and the payload:
//   <payload kind> <success id> <error id> <encoded name> <key> "\n" <payload>
// five fields, each separated by one space:
//   payload kind  "json" (the payload is JSON text) or "bytes" (raw bytes)
//   success id,   decimal, 32 bits
//   error id
//   encoded name  encodeURIComponent(name), the name the host uses: the URL's path
//                 cannot carry the names "." and "..", which the URL parser removes
//                 as dot segments
//   key           the call key (its alphabet has neither space nor line feed)
// The calling document's origin is taken from the "Origin" header, which the engine
// sets and page script cannot. The fields travel in the body, not in request
// headers: a custom request header costs the engine work on every call, and the
// body, unlike the URL, is never shown to page script.
//
// An answer is a 200 response whose body is "<callback id> <JSON value>": the
// decimal id of the callback to run, one space, the answer's JSON text. It carries
// Access-Control-Allow-Origin for the calling origin, so a document of any origin
// receives its refusal. A dropped call (wrong key) is finished at once with an
// empty 204 and no CORS header: the calling document sees a failed load, never an
// answer, and the request does not stay open.
//
// Over a web view's message channel (the page posts text, the host posts text back)
// the same call travels as one message: the call's line, a line feed and the payload,
// where a raw-bytes payload is written one character per byte (U+0000 to U+00FF). The
// calling document's origin comes from the address the web view reports as the
// message's source. An answer is a message of the same "<callback id> <JSON value>"
// text. A dropped call gets no message at all.
//
// Over the Linux web process's messages (platform/linux/web_extension/) a call is the
// request body above, sent as a user message with the calling document's origin as the
// web process knows it (call_from_request reads it); the answer is the reply's
// "<callback id> <JSON value>" text (answer_message), and a dropped call's reply is empty.
//
// Pure functions, no window-system header: both platforms speak it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reply.hpp"
#include "bridge/command_registry.hpp"

namespace cdm::transport {

inline constexpr std::string_view bytes_payload = "bytes";

inline constexpr std::string_view json_payload = "json";

// The command name from its field: percent-decoded to bytes; a '%' without two
// hexadecimal digits stays as it is.
std::string decode_command_name(std::string_view field);

// A callback id field: decimal digits of a 32-bit unsigned value, else nothing.
std::optional<std::uint32_t> parse_callback_id(std::string_view text);

// The call's fields as its line carries them.
struct CallLine {
    bool bytes = false;  // the body is raw bytes, not JSON text
    std::uint32_t success_id = 0;
    std::uint32_t error_id = 0;
    std::string name;  // decoded
    std::string key;
};

// The line's fields (the line without its line feed); nothing when it does not have
// the five fields in their forms.
std::optional<CallLine> parse_call_line(std::string_view line);

// The call's line at the front of a call body, read in place: the payload is neither
// copied nor read past the line's end. A transport checks the key with it before it
// takes the body over.
std::optional<CallLine> peek_call_line(std::string_view body);

// Takes the call's line off the front of a call body, which keeps the payload; a
// body without a readable line is left as it is and gives nothing. Such a call is
// not the bridge script's: it is handled like one without the key.
std::optional<CallLine> take_call_line(std::vector<std::uint8_t>& body);

// The call a request carries: its body (the call's line, then the payload) and the
// calling document's origin as the engine reported it (empty when it sent none). A
// body without a readable line gives a call with no key, which the bridge drops.
bridge::CommandCall call_from_request(std::vector<std::uint8_t> body, std::string origin);

// The same from a body read into a string: JSON text stays in the body's own buffer
// (the line is taken off its front in place), so the payload reaches the decoder
// without a copy; raw bytes are copied once into their own buffer.
bridge::CommandCall call_from_request(std::string body, std::string origin);

// The same from a body read in place in a buffer of the transport's, which `keep` holds:
// neither the line's removal nor the payload copies it, and the payload keeps the buffer
// until the worker that decodes it is done with it.
bridge::CommandCall call_from_request(std::string_view body, std::shared_ptr<const void> keep, std::string origin);

// The reply that carries one answer to a document of the given origin (as its
// Origin header said; empty when it sent none).
base::Reply answer_reply(const bridge::CommandAnswer& answer, std::string_view origin);

// The reply that finishes a dropped call.
base::Reply dropped_reply();

// The call a channel message carries (as the web view hands it over, UTF-16), from a
// document of the given origin. A message without a readable line, or a raw-bytes
// payload with a character above U+00FF, gives a call with no key, which the bridge
// drops; JSON text is taken to UTF-8.
bridge::CommandCall call_from_message(std::u16string_view message, std::string origin);

// A string message in the JSON form the web view also hands it over in (a JSON string
// literal): the one form that carries every character, NUL included, where the plain
// string form ends at the first NUL. Escapes are taken as JSON says, a \u escape of a
// lone surrogate as that code unit; nothing when the text is not one JSON string.
std::optional<std::u16string> message_from_json(std::u16string_view json);

// The call's line of a message in that JSON form, read in place before anything is
// decoded: the line's characters are none that JSON escapes, so it runs from the
// opening quote to the first escape, which must be the line feed's (\n or \u000a).
std::optional<CallLine> peek_json_message_line(std::u16string_view json);

// The channel message that carries one answer: "<callback id> <JSON value>".
std::string answer_message(const bridge::CommandAnswer& answer);

}  // namespace cdm::transport
