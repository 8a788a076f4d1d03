#include "os/origins.hpp"

namespace cdm::os {

// WebKitGTK registers the host's schemes directly.
base::Origins host_origins() { return base::scheme_origins(); }

}  // namespace cdm::os
