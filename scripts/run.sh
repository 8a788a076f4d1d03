#!/usr/bin/env bash
# Installs what the Linux app needs and is missing (install-deps.sh --app), builds the
# studio with the "release" preset (build-release/) and starts it.
# On a desktop it opens the window. On a machine without a display it starts the
# app under Xvfb, saves a screenshot of the window once the page has loaded,
# says where, and ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" --app

(cd "$root" && cmake --preset release && cmake --build --preset release -j "$(nproc)" --target brelvanth-cdm-studio)
app="$root/build-release/bin/brelvanth-cdm-studio"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$app"
fi

out="${CDM_SCREENSHOT:-$root/artifacts/studio.png}"
mkdir -p "$(dirname "$out")"
export out app
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash -c '
  "$app" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  title="Brelvanth CDM & Document Intelligence Studio"
  for _ in $(seq 1 300); do
    kill -0 $pid 2>/dev/null || { echo "the app ended before its window appeared" >&2; exit 1; }
    if xwininfo -name "$title" >/dev/null 2>&1; then
      # The page is dark: wait until the header area is painted with it.
      px=$(import -silent -window "$(xwininfo -name "$title" | awk "/Window id/{print \$4}")" -crop 1x1+600+300 -depth 8 txt:- 2>/dev/null | tail -n 1 || true)
      if [[ $px == *"#0"* || $px == *"#1"* ]]; then
        sleep 1
        import -silent -window "$(xwininfo -name "$title" | awk "/Window id/{print \$4}")" "$out"
        exit 0
      fi
    fi
    sleep 0.1
  done
  echo "the page did not load within 30 s" >&2
  exit 1
'
echo "No display here: started the studio under Xvfb and saved a screenshot of its window to $out"
