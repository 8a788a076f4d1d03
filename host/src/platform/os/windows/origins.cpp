#include "platform/os/origins.hpp"

namespace cdm::os {

// WebView2 serves the host's schemes as http hosts under "localhost".
config::Origins host_origins() { return config::localhost_http_origins(); }

}  // namespace cdm::os
