#!/usr/bin/env bash
# Installs what the studio needs on Debian 12, apt-get only for what is missing; sudo
# only when not root.
#
#   install-deps.sh --app     building and running the Linux app (scripts/run.sh), with
#                             Xvfb and the tools that save its window as a screenshot
#   install-deps.sh --linux   --app plus every Linux test, check, sanitizer and fuzz
#                             build and the benchmarks (Chromium, Node.js, clang 16...)
#   install-deps.sh           --linux plus the Windows cross-build and its tests under
#                             wine (scripts/test.sh): mingw-w64, wine, wixl, Brotli's
#                             Debian source and Microsoft's WebView2 SDK
#
# The WebView2 SDK is restored with the .NET SDK, which Debian does not ship: when it is
# needed and missing, this says so in one line before anything is installed, and fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

mode=all
case "${1:-}" in
  --app) mode=app ;;
  --linux) mode=linux ;;
  "" | --all) mode=all ;;
  -h | --help) sed -n '2,14s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
  *) echo "usage: $0 [--app | --linux | --all]" >&2; exit 2 ;;
esac
cache=${XDG_CACHE_HOME:-$HOME/.cache}/brelvanth-cdm-studio

# What only comes from outside Debian, checked before anything is installed or built.
if [[ $mode == all ]]; then
  "$root/scripts/fetch-webview2-sdk.sh" --check "$cache/webview2-sdk" || exit 1
fi

# The Linux app: compiler and build tools, GTK 3 and WebKitGTK 4.1, Brotli (the page is
# compressed at build time and decoded at run time), the JSON and asio headers, libpng
# (the window icon); Xvfb, xauth, xwininfo and ImageMagick's import for the screenshot
# that run.sh saves on a machine without a display.
packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev brotli nlohmann-json3-dev libasio-dev libpng-dev
  xvfb xauth x11-utils imagemagick
)

if [[ $mode != app ]]; then
  packages+=(
    git libx11-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    x11-apps libxtst-dev webkit2gtk-driver wmctrl gnuplot-nox
    chromium fonts-dejavu-core
    # The hourglass the page shows during a run (recommended by the package too).
    fonts-noto-color-emoji
    # A window manager and XTest input for the tests that act as a desktop user.
    openbox xdotool
    dbus-daemon libglib2.0-bin gsettings-desktop-schemas  # a session bus, GSettings and GNOME's schema for the light/dark test
    # The accessibility bus and its client library: the tests read dialogs and menus as a screen reader does.
    at-spi2-core libatspi2.0-dev
    # The Debian package (dpkg-shlibdeps) and the checks of its entry and metadata.
    dpkg-dev desktop-file-utils appstream
    lintian  # Debian's checks of the built .deb (the package test: no error tags)
    nodejs npm
    clang-16 libc++-16-dev libc++abi-16-dev libfuzzer-16-dev libclang-rt-16-dev
    clang-format-14 clang-tidy-16  # the format and lint checks of the test command
  )
fi

if [[ $mode == all ]]; then
  packages+=(
    # The Windows cross-build and its tests under wine; dpkg-dev for apt-get source.
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev
    # The Windows installer (MSI), built with wixl; msiinfo reads it back.
    wixl msitools
    # Signing the program and the MSI; the signing test makes its certificate with openssl.
    osslsigncode openssl
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine may carry its own Node.js outside Debian's packages; keep it.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

[[ $mode != app ]] || exit 0

# Browser tests of the page (playwright-core drives Debian's Chromium; no browser download).
if [[ -f "$root/tests/ui/package-lock.json" && ! -d "$root/tests/ui/node_modules/playwright-core" ]]; then
  (cd "$root/tests/ui" && npm ci --no-audit --no-fund --loglevel=error)
fi

[[ $mode == all ]] || exit 0

# The Windows build compiles Brotli from Debian's source package (mingw-w64 has no
# binary package of it), fetched with apt into the cache that CMake reads.
"$root/scripts/fetch-debian-sources.sh" "$cache/debian-sources" brotli

# The Windows build compiles against Microsoft's WebView2 SDK and ships its loader: the
# pinned NuGet package, restored with the .NET SDK and checked against its digest.
"$root/scripts/fetch-webview2-sdk.sh" "$cache/webview2-sdk" >/dev/null
