// The Win32 window shell behind the portable start-up sequence.
#pragma once

#include <memory>

#include "startup.hpp"

namespace cdm::win {

// Scale arithmetic in physical pixels: the manifest declares no DPI awareness, so
// the process asks for per-monitor awareness first thing, before the icon metrics
// are read and before any window exists.
void become_per_monitor_dpi_aware();

std::unique_ptr<startup::Shell> make_win32_shell();

}  // namespace cdm::win
