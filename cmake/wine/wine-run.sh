#!/usr/bin/env bash
# Runs a Windows console program of the cross-build under wine, in a private wine
# prefix (CMAKE_CROSSCOMPILING_EMULATOR of the mingw-w64 toolchain).
#
#   wine-run.sh --prefix DIR PROGRAM.exe [ARG...]   run one program, its exit status
#   wine-run.sh --prefix DIR --init                 make the prefix if needed
#   wine-run.sh --prefix DIR --start                make the prefix if needed and start a
#                                                   wine server that stays until --stop
#   wine-run.sh --prefix DIR --stop                 end that server and its processes
#
# The prefix is made on first use (under a lock, so that parallel runs make it once).
# A run outside --start/--stop starts a server that lingers 10 seconds after its
# last program, so that consecutive runs share it. Arguments reach the program as UTF-16
# decoded from UTF-8 (LC_ALL=C.UTF-8); no display is needed.
set -euo pipefail
prefix=${WINEPREFIX:-$HOME/.wine}
if [[ ${1:-} == --prefix ]]; then
  prefix=$2
  shift 2
fi
prefix=$(realpath -m "$prefix")
(($#)) || { echo "usage: $0 [--prefix DIR] PROGRAM.exe [ARG...] | --init | --start | --stop" >&2; exit 2; }

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installation prompts: these programs use neither.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export LC_ALL=C.UTF-8
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Runs a command with its standard streams on /dev/null and no other descriptor of
# ours: what it leaves running (the wine server and the prefix's programs) must hold
# neither a caller's pipe, which would keep the caller waiting for the end of that
# output, nor the prefix's lock.
detached() {
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      if ((fd > 2)); then eval "exec $fd>&-"; fi
    done
    exec "$@" </dev/null >/dev/null 2>&1
  )
}

make_prefix() {
  [[ -f $prefix/.cdm-ready ]] && return
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/.cdm-ready ]]; then
    rm -rf "$prefix"
    # No window: the prefix update's progress dialog is not needed.
    if ! detached env -u DISPLAY -u WAYLAND_DISPLAY wine wineboot --init || ! "$wineserver" -w 9>&- ||
      [[ ! -f $prefix/system.reg ]]; then
      echo "$0: could not make the wine prefix $prefix" >&2
      exit 1
    fi
    touch "$prefix/.cdm-ready"
  fi
  exec 9>&-
}

# Starts a server for the prefix unless one runs; $1: seconds it stays after its last
# program ("" = until it is stopped). A new server also gets the prefix's system
# programs (services and devices) started, with no standard streams of the caller:
# the first program of a session starts them, and they inherit its streams.
start_server() {
  # Under the prefix's lock: a run that finds the server up finds its programs up too.
  exec 8>"$prefix.lock"
  flock 8
  if detached "$wineserver" "-p$1"; then
    detached wine cmd.exe /c exit || true
  fi
  exec 8>&-
}

case $1 in
  --init)
    make_prefix
    ;;
  --start)
    make_prefix
    # A lingering server from earlier runs would keep its own delay: replace it.
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w
    start_server ""
    ;;
  --stop)
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w
    ;;
  *)
    make_prefix
    start_server 10
    exec wine "$@"
    ;;
esac
