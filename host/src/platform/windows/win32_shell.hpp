// The Win32 window shell behind the portable start-up sequence.
#pragma once

#include <memory>

#include "startup/startup.hpp"

namespace cdm::win {

// Libraries loaded at run time come from System32 or the executable's folder, never
// from the current folder or PATH. Called first thing, before any is loaded.
void load_libraries_from_system_folders_only();

// Scale arithmetic in physical pixels: the manifest declares no DPI awareness, so
// the process asks for per-monitor awareness first thing, before the icon metrics
// are read and before any window exists; whichever form this Windows knows.
void become_per_monitor_dpi_aware();

std::unique_ptr<startup::Shell> make_win32_shell();

}  // namespace cdm::win
