// Names the host serves under. The page scheme gives the application's own origin;
// the transport scheme carries bridge calls. How a web view spells the origin of a
// scheme depends on the platform, which supplies the Origins value.
#pragma once

#include <string>
#include <string_view>

namespace cdm::base {

inline constexpr std::string_view page_scheme = "brelvanth";
inline constexpr std::string_view ipc_scheme = "brelvanth-ipc";

struct Origins {
    std::string page;       // the application's own origin, e.g. "brelvanth://localhost"
    std::string transport;  // where the bridge script sends calls, e.g. "brelvanth-ipc://localhost"
    bool operator==(const Origins&) const = default;
};

// The two forms a platform may use: custom schemes registered directly
// ("<scheme>://localhost"), or schemes reached as http hosts under the reserved
// "localhost" domain ("http://<scheme>.localhost").
inline Origins scheme_origins() {
    return {std::string(page_scheme) + "://localhost", std::string(ipc_scheme) + "://localhost"};
}
inline Origins localhost_http_origins() {
    return {"http://" + std::string(page_scheme) + ".localhost", "http://" + std::string(ipc_scheme) + ".localhost"};
}

}  // namespace cdm::base
