#!/usr/bin/env bash
# The ingestion of a folder that exists but cannot be listed, through the real
# cdm-call: it succeeds and counts no file. Root lists every folder, so as root the
# call runs as the unprivileged user "nobody" (uid and gid 65534), with a copy of the
# program in a folder that this user can reach.
#
#   cli_unlistable.sh CLI_CASE_SCRIPT CDM_CALL EXPECTED_STDOUT
set -euo pipefail
cli_case=$1
call=$2
want=$3

tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/locked"
touch "$tmp/locked/a.pdf" "$tmp/locked/b.pdf" "$tmp/locked/c.pdf" "$tmp/locked/d.pdf"
chmod 0 "$tmp/locked"
cp "$call" "$tmp/cdm-call"
chmod 755 "$tmp/cdm-call"

run=("$tmp/cdm-call")
if [[ $(id -u) -eq 0 ]]; then
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups "$tmp/cdm-call")
fi
bash "$cli_case" --mask-latency 0 "$want" "${run[@]}" ingest_documents_folder "{\"folderPath\":\"$tmp/locked\"}"
