#!/usr/bin/env bash
# Regenerates the packaging icons from the one source image, source/icon.svg:
#   32x32.png, 128x128.png, 128x128@2x.png (256x256), icon.ico, icon.icns, and the
#   other sizes of the Linux window icon and the hicolor icon theme: 16x16.png,
#   24x24.png, 48x48.png, 64x64.png, 512x512.png.
# icon.ico holds 16, 24, 32, 48, 64 and 256 pixel images, each a 32-bit RGBA PNG;
# icon.icns holds PNG images of 16 to 1024 pixels. Both containers are written here
# byte by byte, so only ImageMagick's convert (with its SVG reader) is needed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rasterise once, large, then scale down: every size comes from the same master.
convert -background none "$here/source/icon.svg" -resize 1024x1024 "PNG32:$work/master.png"

png() {  # png SIZE OUT: an 8-bit RGBA PNG without time stamps, so reruns give the same bytes
  convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip \
    -define png:exclude-chunks=date,time "PNG32:$2"
}
for s in 16 24 32 48 64 128 256 512 1024; do png "$s" "$work/$s.png"; done

cp "$work/32.png" "$here/32x32.png"
cp "$work/128.png" "$here/128x128.png"
cp "$work/256.png" "$here/128x128@2x.png"
for s in 16 24 48 64 512; do cp "$work/$s.png" "$here/${s}x${s}.png"; done

bytes() {  # bytes N VALUE little|big: VALUE as N bytes
  local n=$1 v=$2 order=$3 i out=()
  for ((i = 0; i < n; i++)); do out+=($(((v >> (8 * i)) & 255))); done
  if [[ $order == big ]]; then
    local rev=(); for ((i = n - 1; i >= 0; i--)); do rev+=("${out[i]}"); done; out=("${rev[@]}")
  fi
  for b in "${out[@]}"; do printf "\\x$(printf %02x "$b")"; done
}
size_of() { stat -c %s "$1"; }

# icon.ico: ICONDIR, one 16-byte entry per image, then the PNG streams.
ico_sizes=(16 24 32 48 64 256)
{
  bytes 2 0 little; bytes 2 1 little; bytes 2 ${#ico_sizes[@]} little
  offset=$((6 + 16 * ${#ico_sizes[@]}))
  for s in "${ico_sizes[@]}"; do
    len=$(size_of "$work/$s.png")
    bytes 1 $((s & 255)) little; bytes 1 $((s & 255)) little  # 256 is written as 0
    bytes 1 0 little; bytes 1 0 little                         # no palette, reserved
    bytes 2 1 little; bytes 2 32 little                        # planes, bits per pixel
    bytes 4 "$len" little; bytes 4 "$offset" little
    offset=$((offset + len))
  done
  for s in "${ico_sizes[@]}"; do cat "$work/$s.png"; done
} >"$here/icon.ico"

# icon.icns: "icns" + total length, then (type, length including its 8-byte head, PNG).
icns_entries=("icp4 16" "icp5 32" "icp6 64" "ic07 128" "ic08 256" "ic09 512" "ic10 1024")
total=8
for e in "${icns_entries[@]}"; do total=$((total + 8 + $(size_of "$work/${e#* }.png"))); done
{
  printf icns; bytes 4 "$total" big
  for e in "${icns_entries[@]}"; do
    file="$work/${e#* }.png"
    printf '%s' "${e% *}"; bytes 4 $((8 + $(size_of "$file"))) big
    cat "$file"
  done
} >"$here/icon.icns"

echo "icons written to $here"
