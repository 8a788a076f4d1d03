#!/usr/bin/env bash
# Runs one fuzz target under CTest: its whole output goes to LOG; what is printed is
# the run's closing figures, or on failure the end of the log (the failed property,
# the sanitizer's report and where the input was kept).
# Usage: run_fuzz.sh LOG TARGET [libFuzzer arguments...]
set -uo pipefail
log=$1
shift
"$@" >"$log" 2>&1
status=$?
if ((status != 0)); then
  tail -n 60 "$log"
  echo "fuzz target failed (exit $status); full output in $log"
  exit "$status"
fi
grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)' "$log"
grep -E '^#[0-9]+\s+DONE' "$log" | tail -n 1
exit 0
