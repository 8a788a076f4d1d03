#!/usr/bin/env bash
# The ingestion of a folder whose name and entries are not ASCII, through the real
# cdm-call: the folder is found and its documents counted.
#
#   cli_non_ascii_folder.sh CLI_CASE_SCRIPT EXPECTED_STDOUT CDM_CALL...
set -euo pipefail
cli_case=$1
want=$2
shift 2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
folder="$tmp/dossié ₹ 文書"
mkdir "$folder"
touch "$folder/文書.pdf" "$folder/résumé.PNG" "$folder/😀.jpg" "$folder/a.pdf" "$folder/été.txt"
bash "$cli_case" --mask-latency 0 "$want" "$@" ingest_documents_folder "{\"folderPath\":\"$folder\"}"
