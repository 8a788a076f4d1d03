// Names the host serves under. The page scheme gives the application's own origin;
// the transport scheme carries bridge calls. How a web view spells the origin of a
// scheme depends on the platform, which supplies the Origins value.
#pragma once

#include <optional>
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

// What follows `origin` in `url` ("", or from its '/', '?' or '#' on), or nothing
// when `url` lies outside it: another scheme, host or port, or user information.
// Scheme and host compare without regard to ASCII case, as URLs do; this is the one
// test of "is this address the application's" every part of the host uses.
std::optional<std::string_view> path_after_origin(std::string_view url, std::string_view origin);

inline bool under_origin(std::string_view url, std::string_view origin) {
    return !origin.empty() && path_after_origin(url, origin).has_value();
}

}  // namespace cdm::base
