#!/usr/bin/env bash
# Runs one command and compares its exit status and its stdout byte for byte.
#
#   cli_case.sh [--mask-latency] EXPECTED_STATUS EXPECTED_STDOUT COMMAND [ARG...]
#
# EXPECTED_STDOUT is the output without its final newline; when it is not empty the
# output must end in exactly one newline. The argument "<empty>" stands for an empty
# argument anywhere (CMake drops empty list elements). --mask-latency accepts any
# "latency_ms" of 4 or more and compares it as 4.
set -u
mask=0
if [[ $1 == --mask-latency ]]; then
  mask=1
  shift
fi
args=()
for a in "$@"; do
  [[ $a == "<empty>" ]] && a=""
  args+=("$a")
done
want_status=${args[0]}
want_out=${args[1]}
cmd=("${args[@]:2}")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"${cmd[@]}" >"$tmp/out" 2>"$tmp/err"
status=$?
if ((mask)); then
  sed -E 's/"latency_ms":([4-9]|[1-9][0-9]+),/"latency_ms":4,/' "$tmp/out" >"$tmp/masked"
  mv "$tmp/masked" "$tmp/out"
fi
if [[ -n $want_out ]]; then printf '%s\n' "$want_out" >"$tmp/want"; else : >"$tmp/want"; fi

ok=1
if [[ $status != "$want_status" ]]; then
  echo "exit status $status, expected $want_status"
  ok=0
fi
if ! cmp -s "$tmp/out" "$tmp/want"; then
  echo "stdout differs"
  echo "--- expected"; cat -A "$tmp/want"
  echo "--- actual"; cat -A "$tmp/out"
  ok=0
fi
if ((!ok)); then
  echo "--- stderr"; cat "$tmp/err"
  exit 1
fi
