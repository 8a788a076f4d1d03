#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from .clang-format, naming each
# file and the command that fixes it. The page (ui/index.html) is exact text and is
# never formatted. clang-format 14 is Debian's default and the version the code
# was formatted with; another version may wrap a few lines differently.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || { echo "check-format: $format not found (bash scripts/install-deps.sh --linux installs it)" >&2; exit 2; }

mapfile -t files < <(find host tests bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) \
  -not -path '*/node_modules/*' | LC_ALL=C sort)
differ=()
for f in "${files[@]}"; do
  "$format" --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if ((${#differ[@]})); then
  printf 'check-format: %d file(s) differ from .clang-format:\n' "${#differ[@]}" >&2
  printf '  %s\n' "${differ[@]}" >&2
  printf 'Fix with: %s -i --style=file %s\n' "$format" "${differ[*]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
