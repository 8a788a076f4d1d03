// The origins under which this platform's web view reaches the host's two request
// schemes: the page scheme (the application's own origin) and the transport scheme
// that carries bridge calls. A web view that registers custom schemes directly gives
// "<scheme>://localhost"; one that reaches them as http hosts under the reserved
// "localhost" domain gives "http://<scheme>.localhost".
#pragma once

#include "base/app_identity.hpp"

namespace cdm::os {

base::Origins host_origins();

}  // namespace cdm::os
