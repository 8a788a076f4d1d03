#!/usr/bin/env bash
# The Windows cdm-call (under wine) against the Linux one: for each argument list,
# the same exit status and the same stdout, byte for byte ("latency_ms" masked); then
# the same for payloads read from standard input ("-").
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
# Runs the argument list in `args` with both programs, standard input from INPUT, and
# compares exit statuses and stdout: with "masked", "latency_ms" masked; else exactly.
run_both() {
  local shown=$1 input=$2 how=$3 linux_status windows_status same=1
  "$linux" "${args[@]}" <"$input" >"$tmp/linux" 2>/dev/null
  linux_status=$?
  "${windows[@]}" "${args[@]}" <"$input" >"$tmp/windows" 2>/dev/null
  windows_status=$?
  if [[ $how == masked ]]; then
    cmp -s <(mask "$tmp/linux") <(mask "$tmp/windows") || same=0
  else
    cmp -s "$tmp/linux" "$tmp/windows" || same=0
  fi
  if [[ $linux_status != "$windows_status" || $same == 0 ]]; then
    echo "differs: $shown"
    echo "--- Linux (exit $linux_status)"; od -c "$tmp/linux" | head -20
    echo "--- Windows (exit $windows_status)"; od -c "$tmp/windows" | head -20
    failed=1
  else
    echo "same: $shown (exit $linux_status, $(wc -c <"$tmp/linux") bytes)"
  fi
}
for c in "${cases[@]}"; do
  name=${c%%|*}
  payload=${c#*|}
  # "plugin:window|close" is a name with a "|" in it and no payload.
  [[ $c == plugin:* ]] && { name=$c; args=("$name"); } || args=("$name" "$payload")
  [[ -z $payload && $c != plugin:* ]] && args=("$name")
  run_both "${args[*]}" /dev/null masked
done

# Payloads on standard input, as printf formats: NAME|FORMAT, or --bytes|NAME|FORMAT.
large=$(printf '%0102400d' 0)
stdin_cases=(
  'query_cdm_matrix|{"query":"₹ 文書 😀"}'
  'query_cdm_matrix|{"query":"x"}\r\n\x1a\r\n'
  'query_cdm_matrix|{"query":"a\r\n"}'
  'query_cdm_matrix|{"query":"x"}\r\n\0'
  'query_cdm_matrix|'
  "query_cdm_matrix|{\"query\":\"$large\"}"
  '--bytes|query_cdm_matrix|\0a\r\nb\x1a\0\r\n'
  '--bytes|query_cdm_matrix|'
)
for c in "${stdin_cases[@]}"; do
  options=()
  if [[ $c == --bytes\|* ]]; then
    options=(--bytes)
    c=${c#--bytes|}
  fi
  name=${c%%|*}
  printf -- "${c#*|}" >"$tmp/in"
  args=("${options[@]}" "$name" -)
  run_both "${args[*]} <$(wc -c <"$tmp/in") bytes>" "$tmp/in" exact
done
exit $failed
