#!/usr/bin/env bash
# The runtime check of brelvanth-cdm-studio.exe under wine, on the display in DISPLAY
# (see with-xvfb.sh), in a wine prefix of its own that has no WebView2 runtime.
#
# With Microsoft's WebView2Loader.dll beside the executable, as the application ships:
#   - no runtime anywhere: the "Error" dialog appears once, Return closes it (real key
#     events through XTest), the program ends with 101 and its stderr line;
#   - stale traces of a runtime (a "pv" registration under HKCU or HKLM in either
#     registry view with no runtime files, or WEBVIEW2_BROWSER_EXECUTABLE_FOLDER naming
#     a folder with an empty msedgewebview2.exe): the loader finds no runtime in them,
#     so neither does the host: the same dialog, once, and 101.
# Without the loader (a damaged installation), which then cannot answer:
#   - no runtime anywhere: the same dialog and 101;
#   - a runtime registered or named by the variable: no dialog, a fatal start-up error
#     naming the missing loader on stderr, 101.
#
#   missing_runtime_test.sh APP.exe WINE_RUN PREFIX DIALOG_TEXT.exe LOADER.dll
# WINE_RUN runs a Windows program: WINE_RUN --prefix PREFIX PROGRAM [ARG...];
# DIALOG_TEXT.exe prints the texts inside the "Error" window; LOADER.dll is
# Microsoft's x64 loader from the WebView2 SDK.
set -euo pipefail
(($# == 5)) || { echo "usage: $0 APP.exe WINE_RUN PREFIX DIALOG_TEXT.exe LOADER.dll" >&2; exit 2; }
app=$1 wine_run=$2 prefix=$3 dialog_text=$4 loader=$5
[[ -n ${DISPLAY:-} ]] || { echo "$0: needs DISPLAY" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "$0: needs xdotool" >&2; exit 2; }

work=$(mktemp -d)
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$app" "$work/brelvanth-cdm-studio.exe"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

client_key='Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
reg() { "$wine_run" --prefix "$prefix" reg "$@" >/dev/null 2>&1; }
forget_runtime() {
  reg delete "HKCU\\$client_key" /f || true
  reg delete "HKLM\\$client_key" /f /reg:32 || true
  reg delete "HKLM\\$client_key" /f /reg:64 || true
}

# Starts the app in the background; its stderr goes to $work/stderr, its status to
# $work/status.
start_app() {
  rm -f "$work/status" "$work/stderr" "$work/stderr.raw"
  (
    status=0
    cd "$work" && env "$@" "$wine_run" --prefix "$prefix" "$work/brelvanth-cdm-studio.exe" 2>"$work/stderr.raw" || status=$?
    tr -d '\r' <"$work/stderr.raw" >"$work/stderr"  # text-mode stderr ends its lines with CR LF
    echo "$status" >"$work/status"
  ) &
  app_pid=$!
}

# Waits up to $1 seconds for the app to end; prints its status.
wait_app() {
  for _ in $(seq 1 $(($1 * 10))); do
    [[ -f $work/status ]] && { wait "$app_pid" 2>/dev/null || true; app_pid=""; cat "$work/status"; return; }
    sleep 0.1
  done
  echo "timeout"
}

error_windows() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true; }

# The "Error" dialog appears once, without the main window, holding exactly the three
# paragraphs with the download link and OK; Return closes it; 101 and the stderr line.
expect_dialog() {
  local label=$1 dialog=""
  for _ in $(seq 1 600); do
    dialog=$(error_windows | head -n1)
    [[ -n $dialog ]] && break
    [[ -f $work/status ]] && break
    sleep 0.1
  done
  if [[ -z $dialog ]]; then
    fail "$label: no \"Error\" window appeared (status $(cat "$work/status" 2>/dev/null || echo running); stderr: $(cat "$work/stderr" 2>/dev/null))"
    wait_app 30 >/dev/null
    return
  fi
  sleep 1  # a second dialog, if there were one, would be up by now
  local count
  count=$(error_windows | wc -l)
  [[ $count == 1 ]] || fail "$label: expected one \"Error\" window, found $count"
  [[ -z $(xdotool search --name 'Brelvanth' 2>/dev/null || true) ]] || fail "$label: the main window was created before the runtime check"
  local texts url content wanted status
  texts=$("$wine_run" --prefix "$prefix" "$dialog_text" | tr -d '\r' || true)
  url='https://developer.microsoft.com/en-us/microsoft-edge/webview2/'
  content='Could not find the WebView2 Runtime.\n\n'
  content+="Make sure it is installed or download it from <A HREF=\"$url\">$url</A>\\n\\n"
  content+='You may have it installed on another user account, but it is not available for this one.'
  for wanted in "$content" 'OK'; do
    grep -qxF -- "$wanted" <<<"$texts" || fail "$label: the dialog does not hold the line: $wanted (it holds: $texts)"
  done
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  status=$(wait_app 30)
  [[ $status == 101 ]] || fail "$label: after Return: expected exit status 101, got $status"
  grep -qx 'Failed to setup app: WebView2 runtime not found' "$work/stderr" ||
    fail "$label: stderr: $(cat "$work/stderr")"
  [[ -z $(error_windows) ]] || fail "$label: the \"Error\" window is still there"
}

# A runtime's traces: "pv" in one registry place, or the variable's folder.
mkdir -p "$work/runtime"
: >"$work/runtime/msedgewebview2.exe"
runtime_folder="Z:${work//\//\\}\\runtime"
traces=(
  "HKCU|"
  "HKLM|/reg:32"
  "HKLM|/reg:64"
  "variable|"
)
# Leaves exactly one trace; sets envs for start_app.
leave_trace() {
  local where=${1%%|*} view=${1#*|}
  forget_runtime
  envs=(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=)
  if [[ $where == variable ]]; then
    envs=("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$runtime_folder")
  else
    # shellcheck disable=SC2086
    reg add "$where\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f $view || fail "$where $view: cannot write the registry"
  fi
}

# With Microsoft's loader beside the executable.
cp "$loader" "$work/WebView2Loader.dll"
forget_runtime
start_app WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=
expect_dialog "loader, no runtime"
for c in "${traces[@]}"; do
  leave_trace "$c"
  start_app "${envs[@]}"
  expect_dialog "loader, stale trace ${c%|}"
done

# Without a loader.
rm "$work/WebView2Loader.dll"
forget_runtime
start_app WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=
expect_dialog "no loader, no runtime"
for c in "${traces[@]}"; do
  leave_trace "$c"
  start_app "${envs[@]}"
  status=$(wait_app 60)
  [[ $status == 101 ]] || fail "no loader, $c: expected exit status 101, got $status"
  grep -q '^Failed to setup app: cannot load .*WebView2Loader.dll' "$work/stderr" ||
    fail "no loader, $c: stderr: $(cat "$work/stderr")"
  [[ -z $(error_windows) ]] || fail "no loader, $c: an \"Error\" window appeared"
done
forget_runtime

((failures == 0)) || exit 1
echo "missing runtime: all cases passed"
