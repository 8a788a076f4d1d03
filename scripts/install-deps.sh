#!/usr/bin/env bash
# Installs what building, running and testing the studio needs on Debian.
# apt-get only for what is missing; sudo only when not root.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  libbrotli-dev brotli nlohmann-json3-dev libasio-dev libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils x11-apps libxtst-dev imagemagick webkit2gtk-driver wmctrl gnuplot-nox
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
  # The Windows cross-build and its tests under wine; dpkg-dev for apt-get source.
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev
  # The Windows installer (MSI), built with wixl; msiinfo reads it back.
  wixl msitools
)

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

# Browser tests of the page (playwright-core drives Debian's Chromium; no browser download).
if [[ -f "$root/tests/page/package-lock.json" && ! -d "$root/tests/page/node_modules/playwright-core" ]]; then
  (cd "$root/tests/page" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The Windows build compiles Brotli from Debian's source package (mingw-w64 has no
# binary package of it), fetched with apt into the cache that CMake reads.
"$root/scripts/fetch-debian-sources.sh" \
  "${XDG_CACHE_HOME:-$HOME/.cache}/brelvanth-cdm-studio/debian-sources" brotli

# The Windows build compiles against Microsoft's WebView2 SDK and ships its loader: the
# pinned NuGet package, restored with the .NET SDK and checked against its digest.
"$root/scripts/fetch-webview2-sdk.sh" "${XDG_CACHE_HOME:-$HOME/.cache}/brelvanth-cdm-studio/webview2-sdk" >/dev/null
