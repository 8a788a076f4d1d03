#!/usr/bin/env bash
# Runs a command with DISPLAY set to an Xvfb of its own on a free display number
# (-noreset: the server stays when a client leaves); ends that server, by its PID,
# when the command is done. Exits with the command's status.
#
#   with-xvfb.sh COMMAND [ARG...]
set -euo pipefail
((${#})) || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

display=""
for _ in $(seq 1 50); do
  n=$((200 + RANDOM % 700))
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "$0: no free display number" >&2; exit 1; }

Xvfb ":$display" -noreset -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "$0: Xvfb did not start on :$display" >&2; exit 1; }
  sleep 0.1
done

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
