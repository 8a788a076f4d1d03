#!/usr/bin/env bash
# The main window on a display scaled to 150 % (144 DPI, set in the wine prefix's
# registry): its client area is 1770 x 1140 physical pixels, centred. Runs the
# placement case of webview_host_test on the display in DISPLAY (see with-xvfb.sh).
#
#   scaled_placement_test.sh WINE_RUN PREFIX webview_host_test.exe
set -euo pipefail
(($# == 3)) || { echo "usage: $0 WINE_RUN PREFIX webview_host_test.exe" >&2; exit 2; }
wine_run=$1 prefix=$2 test_exe=$3
"$wine_run" --prefix "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
# The new DPI is read when the prefix's server starts.
"$wine_run" --prefix "$prefix" --stop
CDM_EXPECT_CLIENT=1770x1140 "$wine_run" --prefix "$prefix" "$test_exe" --gtest_filter='WebViewHost.OpensTheMainWindowCentredWithItsIcon'
