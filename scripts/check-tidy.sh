#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the host's own sources as the given build tree
# compiles them (its compile_commands.json): the Linux tree for the core and the GTK
# host, the Windows tree for the core and the Win32 host; fails on any finding.
#
# The code is compiled by GCC 12 with -std=c++23. clang-tidy 16 parses it with
# -std=c++2b; libstdc++ 12 offers std::expected only when __cpp_concepts reaches
# 202002, which clang 16 implements but does not yet announce, so the macro is set
# for the analysis. GCC's own warning options are ignored.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: check-tidy.sh BUILD_DIR (e.g. build-ci or build-windows)}
tidy=${CLANG_TIDY:-clang-tidy-16}
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy not found (bash scripts/install-deps.sh --linux installs it)" >&2; exit 2; }
[[ -f $build/compile_commands.json ]] || { echo "check-tidy: no $build/compile_commands.json; build first" >&2; exit 2; }

mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
db, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(os.path.join(root, "host", "src") + os.sep) and path.endswith(".cpp") and path not in seen:
        seen.add(path)
        print(path)
PY
)
((${#files[@]})) || { echo "check-tidy: no sources of host/src in $build/compile_commands.json" >&2; exit 2; }

# A tree cross-built with mingw-w64: clang analyses for the same target, with the C++
# headers of the GCC that compiles it.
extra=()
if grep -q 'x86_64-w64-mingw32-g++' "$build/compile_commands.json"; then
  gcc_include=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include
  extra=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++
         "--extra-arg=-isystem$gcc_include/c++" "--extra-arg=-isystem$gcc_include/c++/x86_64-w64-mingw32"
         "--extra-arg=-isystem$gcc_include/c++/backward")
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet "${extra[@]}" \
  --extra-arg=-std=c++2b --extra-arg=-Wno-unknown-warning-option \
  --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L --extra-arg=-Wno-builtin-macro-redefined \
  >"$log" 2>/dev/null || status=$?
if grep -qE '(warning|error):' "$log"; then
  grep -E -A3 '(warning|error):' "$log" >&2
  echo "check-tidy: findings above (${#files[@]} files checked)" >&2
  exit 1
fi
if [[ ${status:-0} -ne 0 ]]; then cat "$log" >&2; echo "check-tidy: clang-tidy failed" >&2; exit 1; fi
echo "check-tidy: ${#files[@]} files clean"
