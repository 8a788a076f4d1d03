#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (CTest), then the
# unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# Windows cross-build (mingw-w64) with its tests under wine. The CI builds treat
# warnings as errors (presets "ci", "sanitizers" and "windows").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"

jobs=$(nproc)
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j 1

cmake --preset sanitizers
cmake --build --preset sanitizers -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset sanitizers

# Windows: cdm-call.exe and the unit tests, run under wine (the CLI cases also
# compare cdm-call.exe's output with the Linux cdm-call built above).
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
