#!/usr/bin/env bash
# The Windows cdm-call (under wine) against the Linux one: for each argument list,
# the same exit status and the same stdout, byte for byte ("latency_ms" masked).
#
#   cli_same_bytes.sh FIXTURE_FOLDER LINUX_CDM_CALL -- WINDOWS_CDM_CALL...
set -uo pipefail
fixture=$1
linux=$2
[[ $3 == -- ]] || { echo "usage: $0 FIXTURE_FOLDER LINUX_CDM_CALL -- WINDOWS_CDM_CALL..." >&2; exit 2; }
shift 3
windows=("$@")
if [[ ! -x $linux ]]; then
  echo "skipped: no Linux cdm-call at $linux to compare with (build the Linux tree first)"
  exit 77
fi

cases=(
  'query_cdm_matrix|{"query":"₹ 文書"}'
  'query_cdm_matrix|{"query":" a\"b\\c/ \u00e9 😀"}'
  'query_cdm_matrix|{"query":5}'
  'query_cdm_matrix|{x'
  'query_cdm_matrix|'
  'Query_cdm_matrix|{}'
  'plugin:window|close'
  'ingest_documents_folder|{"folderPath":"'"$fixture"'"}'
  'ingest_documents_folder|{"folderPath":"'"$fixture"'/missing"}'
  'ingest_documents_folder|{"folderPath":""}'
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mask() { sed -E 's/"latency_ms":([4-9]|[1-9][0-9]+),/"latency_ms":4,/' "$1"; }
failed=0
for c in "${cases[@]}"; do
  name=${c%%|*}
  payload=${c#*|}
  # "plugin:window|close" is a name with a "|" in it and no payload.
  [[ $c == plugin:* ]] && { name=$c; args=("$name"); } || args=("$name" "$payload")
  [[ -z $payload && $c != plugin:* ]] && args=("$name")
  "$linux" "${args[@]}" >"$tmp/linux" 2>/dev/null
  linux_status=$?
  "${windows[@]}" "${args[@]}" >"$tmp/windows" 2>/dev/null
  windows_status=$?
  if [[ $linux_status != "$windows_status" ]] || ! cmp -s <(mask "$tmp/linux") <(mask "$tmp/windows"); then
    echo "differs: ${args[*]}"
    echo "--- Linux (exit $linux_status)"; od -c "$tmp/linux" | head -20
    echo "--- Windows (exit $windows_status)"; od -c "$tmp/windows" | head -20
    failed=1
  else
    echo "same: ${args[*]} (exit $linux_status, $(wc -c <"$tmp/linux") bytes)"
  fi
done
exit $failed
