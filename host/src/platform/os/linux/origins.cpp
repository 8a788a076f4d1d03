#include "platform/os/origins.hpp"

namespace cdm::os {

// WebKitGTK registers the host's schemes directly.
config::Origins host_origins() { return config::scheme_origins(); }

}  // namespace cdm::os
