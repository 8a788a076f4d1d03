#!/usr/bin/env bash
# The runtime check of brelvanth-cdm-studio.exe under wine, on the display in DISPLAY
# (see with-xvfb.sh), in a wine prefix of its own:
#   - no WebView2 runtime anywhere: the "Error" dialog appears once, Return closes it
#     (real key events through XTest), the program ends with 101 and its stderr line;
#   - a runtime registered (HKCU, HKLM in both registry views, or the folder named by
#     WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) but no WebView2Loader.dll beside the
#     executable: no dialog, a fatal start-up error on stderr, 101.
#
#   missing_runtime_test.sh APP.exe WINE_RUN PREFIX DIALOG_TEXT.exe
# WINE_RUN runs a Windows program: WINE_RUN --prefix PREFIX PROGRAM [ARG...];
# DIALOG_TEXT.exe prints the texts inside the "Error" window.
set -euo pipefail
(($# == 4)) || { echo "usage: $0 APP.exe WINE_RUN PREFIX DIALOG_TEXT.exe" >&2; exit 2; }
app=$1 wine_run=$2 prefix=$3 dialog_text=$4
[[ -n ${DISPLAY:-} ]] || { echo "$0: needs DISPLAY" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "$0: needs xdotool" >&2; exit 2; }

work=$(mktemp -d)
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The executable alone in its folder: no loader beside it.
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

# 1. No runtime: the dialog, once; Return closes it; 101.
forget_runtime
start_app WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=
dialog=""
for _ in $(seq 1 600); do
  dialog=$(error_windows | head -n1)
  [[ -n $dialog ]] && break
  [[ -f $work/status ]] && break
  sleep 0.1
done
if [[ -z $dialog ]]; then
  fail "no \"Error\" window appeared (status $(cat "$work/status" 2>/dev/null || echo running); stderr: $(cat "$work/stderr" 2>/dev/null))"
else
  sleep 1  # a second dialog, if there were one, would be up by now
  count=$(error_windows | wc -l)
  [[ $count == 1 ]] || fail "expected one \"Error\" window, found $count"
  [[ -z $(xdotool search --name 'Brelvanth' 2>/dev/null || true) ]] || fail "the main window was created before the runtime check"
  # Exactly three paragraphs, the second with the download page as a link, and OK.
  texts=$("$wine_run" --prefix "$prefix" "$dialog_text" | tr -d '\r' || true)
  url='https://developer.microsoft.com/en-us/microsoft-edge/webview2/'
  content='Could not find the WebView2 Runtime.\n\n'
  content+="Make sure it is installed or download it from <A HREF=\"$url\">$url</A>\\n\\n"
  content+='You may have it installed on another user account, but it is not available for this one.'
  for wanted in "$content" 'OK'; do
    grep -qxF -- "$wanted" <<<"$texts" || fail "the dialog does not hold the line: $wanted (it holds: $texts)"
  done
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  status=$(wait_app 30)
  [[ $status == 101 ]] || fail "after Return: expected exit status 101, got $status"
  grep -qx 'Failed to setup app: WebView2 runtime not found' "$work/stderr" ||
    fail "stderr: $(cat "$work/stderr")"
  [[ -z $(error_windows) ]] || fail "the \"Error\" window is still there"
fi

# 2. A runtime that the registry or the variable names, no loader: fatal, no dialog.
mkdir -p "$work/runtime"
: >"$work/runtime/msedgewebview2.exe"
runtime_folder="Z:${work//\//\\}\\runtime"
cases=(
  "HKCU|"
  "HKLM|/reg:32"
  "HKLM|/reg:64"
  "variable|"
)
for c in "${cases[@]}"; do
  where=${c%%|*} view=${c#*|}
  forget_runtime
  envs=(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=)
  if [[ $where == variable ]]; then
    envs=("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$runtime_folder")
  else
    # shellcheck disable=SC2086
    reg add "$where\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f $view || fail "$where $view: cannot write the registry"
  fi
  start_app "${envs[@]}"
  status=$(wait_app 60)
  [[ $status == 101 ]] || fail "$where $view: expected exit status 101, got $status"
  grep -q '^Failed to setup app: cannot load .*WebView2Loader.dll' "$work/stderr" ||
    fail "$where $view: stderr: $(cat "$work/stderr")"
  [[ -z $(error_windows) ]] || fail "$where $view: an \"Error\" window appeared"
done
forget_runtime

((failures == 0)) || exit 1
echo "missing runtime: all cases passed"
