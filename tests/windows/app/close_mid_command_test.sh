#!/usr/bin/env bash
# Closing the window while an ingestion runs: makes a folder of 100,000 entries (long
# enough to list under wine that the window is closed mid-command), runs that case of
# webview_host_test on the display in DISPLAY (see with-xvfb.sh), removes the folder.
#
#   close_mid_command_test.sh WINE_RUN PREFIX webview_host_test.exe WORK_DIR
set -euo pipefail
(($# == 4)) || { echo "usage: $0 WINE_RUN PREFIX webview_host_test.exe WORK_DIR" >&2; exit 2; }
wine_run=$1 prefix=$2 test_exe=$3 work=$4
folder=$work/large-folder
rm -rf "$folder"
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
(cd "$folder" && seq -f 'doc%06g.pdf' 1 100000 | xargs touch)
# Drive Z: is the root folder under wine; "/" separators keep the path JSON-plain.
CDM_LARGE_FOLDER="Z:$folder" "$wine_run" --prefix "$prefix" "$test_exe" \
  --gtest_filter='WebViewHost.ClosingTheWindowEndsTheProcessWhileACommandRuns'
