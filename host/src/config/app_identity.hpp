// Names the host serves under. The page scheme is the application's own origin;
// the transport scheme carries bridge calls. Both live under the "localhost" host.
#pragma once

#include <string_view>

namespace cdm::config {

inline constexpr std::string_view page_scheme = "brelvanth";
inline constexpr std::string_view ipc_scheme = "brelvanth-ipc";
inline constexpr std::string_view app_origin = "brelvanth://localhost";
inline constexpr std::string_view ipc_origin = "brelvanth-ipc://localhost";

}  // namespace cdm::config
