#!/usr/bin/env bash
# Runs a command with DISPLAY set to an Xvfb of its own on a free display number
# (-noreset: the server stays when a client leaves); ends that server, by its PID,
# when the command is done. Exits with the command's status.
#
#   with-xvfb.sh [--wine WINE_RUN PREFIX] COMMAND [ARG...]
#
# With --wine, the wine server of PREFIX is stopped before and after the command: a
# server lingering from an earlier run keeps the desktop of that run's display (or of
# none), and windows made through it would not be on this display.
set -euo pipefail
wine_run="" prefix=""
if [[ ${1:-} == --wine ]]; then
  wine_run=$2 prefix=$3
  shift 3
fi
((${#})) || { echo "usage: $0 [--wine WINE_RUN PREFIX] COMMAND [ARG...]" >&2; exit 2; }

display=""
for _ in $(seq 1 50); do
  n=$((200 + RANDOM % 700))
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "$0: no free display number" >&2; exit 1; }

stop_wine() { [[ -z $wine_run ]] || "$wine_run" --prefix "$prefix" --stop >/dev/null 2>&1 || true; }

Xvfb ":$display" -noreset -nolisten tcp -screen 0 2560x1600x24 >/dev/null 2>&1 &
xvfb=$!
trap 'stop_wine; kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "$0: Xvfb did not start on :$display" >&2; exit 1; }
  sleep 0.1
done

stop_wine
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
