#!/usr/bin/env bash
# Runs one command and compares its exit status and its stdout byte for byte.
#
#   cli_case.sh [--mask-latency] [--stdin BYTES [--same-as-argument]]
#               EXPECTED_STATUS EXPECTED_STDOUT COMMAND [ARG...]
#
# EXPECTED_STDOUT is the output without its final newline; when it is not empty the
# output must end in exactly one newline. The argument "<empty>" stands for an empty
# argument anywhere (CMake drops empty list elements), and "<left-bracket>" for "["
# anywhere in an argument (an unmatched "[" keeps CMake from splitting a list at the
# next ";"). --mask-latency accepts any
# "latency_ms" of 4 or more and compares it as 4. --stdin gives the command BYTES on
# its standard input, written as a printf format ("\r", "\n", "\0", "\x1a"...);
# --same-as-argument then also runs the command with its last argument ("-") replaced
# by those bytes (which must hold no NUL byte) and wants the same status and stdout.
set -u
args=()
for a in "$@"; do
  [[ $a == "<empty>" ]] && a=""
  args+=("${a//<left-bracket>/[}")
done
mask=0
stdin=
has_stdin=0
same_as_argument=0
while :; do
  case ${args[0]} in
    --mask-latency) mask=1; args=("${args[@]:1}") ;;
    --stdin) has_stdin=1; stdin=${args[1]}; args=("${args[@]:2}") ;;
    --same-as-argument) same_as_argument=1; args=("${args[@]:1}") ;;
    *) break ;;
  esac
done
want_status=${args[0]}
want_out=${args[1]}
cmd=("${args[@]:2}")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ((has_stdin)); then
  printf -- "$stdin" >"$tmp/in"
  "${cmd[@]}" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
else
  "${cmd[@]}" >"$tmp/out" 2>"$tmp/err"
fi
status=$?
mask_file() {
  if ((mask)); then
    sed -E 's/"latency_ms":([4-9]|[1-9][0-9]+),/"latency_ms":4,/' "$1" >"$tmp/masked"
    mv "$tmp/masked" "$1"
  fi
}
mask_file "$tmp/out"
ok=1
if ((same_as_argument)); then
  if [[ ${cmd[-1]} != - ]] || ((!has_stdin)); then
    echo "--same-as-argument needs --stdin and a command whose last argument is \"-\""
    exit 1
  fi
  printf -v payload -- "$stdin"
  if [[ $(printf %s "$payload" | wc -c) -ne $(wc -c <"$tmp/in") ]]; then
    echo "--same-as-argument: the bytes hold a NUL byte and cannot be an argument"
    exit 1
  fi
  "${cmd[@]:0:${#cmd[@]}-1}" "$payload" >"$tmp/out-argument" 2>/dev/null
  argument_status=$?
  mask_file "$tmp/out-argument"
  if [[ $argument_status != "$status" ]] || ! cmp -s "$tmp/out" "$tmp/out-argument"; then
    echo "the payload as an argument: exit status $argument_status and stdout differ from the payload on stdin"
    echo "--- as an argument"; cat -A "$tmp/out-argument" | head -c 2000; echo
    ok=0
  fi
fi
if [[ -n $want_out ]]; then printf '%s\n' "$want_out" >"$tmp/want"; else : >"$tmp/want"; fi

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
