#!/usr/bin/env bash
# The whole side-by-side comparison: the studio, the studio over the bridge's previous
# transport (CDM_BRIDGE_TRANSPORT=scheme), the studio with WebKit's default settings,
# the bare WebKitGTK baseline, the same with the engine's own message echo and a Chromium
# app window (Debian's /usr/bin/chromium).
# Builds the WebKit programs (preset "perf": Release, in build-perf/ or $CDM_PERF_BUILD), runs all
# six alternately under one Xvfb, compares the studio's window with the defaults'
# pixel by pixel, runs the microbenchmarks, prints the figures and regenerates
# bench/report/. About twenty minutes on 2 cores.
#   bash bench/app/run.sh [compare.mjs options, e.g. --runs 10 --workload-runs 5]
#   bash bench/app/run.sh --runs 2 --workload-runs 1 --report /tmp/trial   # a trial run, report elsewhere
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="${CDM_PERF_BUILD:-$root/build-perf}"
"$root/scripts/install-deps.sh" --linux
command -v gnuplot >/dev/null 2>&1 || {
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
}

(cd "$root" && cmake --preset perf -B "$build" >/dev/null)
cmake --build "$build" -j 2 --target brelvanth-cdm-studio cdm-bare cdm-bare-echo cdm-bench-probe cdm-microbench

exec node "$root/bench/app/compare.mjs" \
  --app "$build/bin/brelvanth-cdm-studio" \
  --bare "$build/bin/cdm-bare" \
  --echo "$build/bin/cdm-bare-echo" \
  --probe "$build/lib/libcdm-bench-probe.so" \
  --microbench "$build/bin/cdm-microbench" \
  --report "$root/bench/report" "$@" # a --report among the options comes later and wins
