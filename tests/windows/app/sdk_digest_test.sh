#!/usr/bin/env bash
# The WebView2 SDK is used only when its package matches the digest kept in the lock
# file: with the digest changed by one digit the fetch fails, says which file and both
# digests, and leaves no SDK folder for the build to use; with the right digest it
# unpacks the headers, the x64 loader and its licence.
#
#   sdk_digest_test.sh FETCH_SCRIPT LOCK_FILE WORK_DIR
set -euo pipefail
(($# == 3)) || { echo "usage: $0 FETCH_SCRIPT LOCK_FILE WORK_DIR" >&2; exit 2; }
fetch=$1 lock=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version=$(awk '$1 == "version" { print $2 }' "$lock")
sha256=$(awk '$1 == "sha256" { print $2 }' "$lock")
first=${sha256:0:1}
other=$([[ $first == 0 ]] && echo 1 || echo 0)
sed "s/^sha256 $first/sha256 $other/" "$lock" >"$work/wrong.lock"

status=0
bash "$fetch" "$work/cache" "$work/wrong.lock" >"$work/out" 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "wrong digest: exit status $status, expected 1"
grep -q "has SHA-256 $sha256, expected $other${sha256:1}" "$work/err" || fail "wrong digest: stderr: $(cat "$work/err")"
[[ ! -e $work/cache/$version ]] || fail "wrong digest: the SDK folder $work/cache/$version was made"

status=0
bash "$fetch" "$work/cache" "$lock" >"$work/out" 2>"$work/err" || status=$?
[[ $status == 0 ]] || fail "right digest: exit status $status: $(cat "$work/err")"
[[ $(tail -n1 "$work/out") == "$work/cache/$version" ]] || fail "right digest: printed $(tail -n1 "$work/out")"
for f in include/WebView2.h include/WebView2EnvironmentOptions.h x64/WebView2Loader.dll LICENSE.txt; do
  [[ -s $work/cache/$version/$f ]] || fail "right digest: no $f"
done

rm -rf "$work"
((failures == 0)) || exit 1
echo "sdk digest: all cases passed"
