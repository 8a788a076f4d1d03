#include "os/origins.hpp"

namespace cdm::os {

// WebView2 serves the host's schemes as http hosts under "localhost".
base::Origins host_origins() { return base::localhost_http_origins(); }

}  // namespace cdm::os
