// The bridge script (transport/bridge_script.js): the page half of the wire format,
// written once. It leaves one hole, TRANSPORT, for the platform's part: how a call is
// sent and how its answer comes back (a function of the platform's own script; see the
// script's head). The host renders it with the call key for every document.
#pragma once

#include <string>
#include <string_view>

namespace cdm::transport {

inline constexpr std::string_view call_key_token = "@CALL_KEY@";
inline constexpr std::string_view endpoint_token = "@IPC_ENDPOINT@";
inline constexpr std::string_view transport_token = "@TRANSPORT@";

// The script as embedded, with each token once.
std::string_view bridge_script_template();

// The template with `transport` (the platform's part) in its hole, then every
// call_key_token replaced by `key` and every endpoint_token by `endpoint` (the
// transport scheme's origin followed by "/", or empty). What is put in is never
// scanned for tokens again. The result holds the key: hand it to the web view and
// keep no other copy.
std::string render_bridge_script(std::string_view tmpl, std::string_view transport, std::string_view key,
                                 std::string_view endpoint);

}  // namespace cdm::transport
