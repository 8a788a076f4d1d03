#!/usr/bin/env bash
# Installs what is missing (everything: install-deps.sh with no option; what only comes
# from outside Debian, the .NET SDK that restores the WebView2 SDK, is named in one line
# before anything is built), checks the format, builds everything, runs clang-tidy over
# the host's sources and every test (CTest, the long run of the app included), then
# the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, a short run of each fuzz target (clang 16, libc++), and the Windows
# cross-build (mingw-w64) with its tests under wine. The CI builds treat warnings as
# errors (presets "ci", "sanitizers", "tsan", "fuzz", "windows"), each in its own build
# folder (build-ci/, build-sanitize/, build-tsan/, build-fuzz/, build-windows/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"

# Format first: it needs no build.
bash scripts/check-format.sh

jobs=$(nproc)
cmake --preset ci
cmake --build --preset ci -j "$jobs"
bash scripts/check-tidy.sh build-ci
ctest --preset ci

cmake --preset sanitizers
cmake --build --preset sanitizers -j "$jobs"
ctest --preset sanitizers

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz

# Windows: cdm-call.exe and the unit tests, run under wine (the CLI cases also
# compare cdm-call.exe's output with the Linux cdm-call built above).
cmake --preset windows
cmake --build --preset windows -j "$jobs"
bash scripts/check-tidy.sh build-windows
ctest --preset windows -j "$jobs"
