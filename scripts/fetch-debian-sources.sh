#!/usr/bin/env bash
# Fetches and unpacks Debian source packages for the Windows cross-build (libraries
# that mingw-w64 has no Debian package of), with apt, into a cache folder.
#
#   fetch-debian-sources.sh CACHE_DIR PACKAGE...
#
# Each PACKAGE is unpacked as CACHE_DIR/PACKAGE (the Debian-patched tree; the version
# is written to CACHE_DIR/PACKAGE.version). A package already there is kept.
#
# The sources come from the machine's own Debian release suite (VERSION_CODENAME of
# /etc/os-release, e.g. "bookworm"), as listed in its apt sources, never from the
# -security/-updates suites, whose source files may not be served (bookworm-security
# serves none here): the release suite's version, e.g. brotli 1.0.9-2. The deb-src
# list, the package indexes and the downloads stay inside CACHE_DIR/apt: /etc/apt and
# the system's lists are neither read for sources nor written. Needs dpkg-dev.
set -euo pipefail
(($# >= 2)) || { echo "usage: $0 CACHE_DIR PACKAGE..." >&2; exit 2; }
cache=$(mkdir -p "$1" && cd "$1" && pwd)
shift

wanted=()
for p in "$@"; do [[ -d $cache/$p ]] || wanted+=("$p"); done
((${#wanted[@]})) || exit 0

command -v dpkg-source >/dev/null || { echo "$0: dpkg-source missing (Debian package dpkg-dev)" >&2; exit 1; }
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || { echo "$0: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }

apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts"
list=$apt_dir/sources.list

# deb-src lines for every "deb" source of the release suite: deb822 files first, then
# one-line lists. Options such as signed-by are kept.
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk -v want="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "" && comps != "") {
          n = split(suites, s, " ")
          for (i = 1; i <= n; i++) if (s[i] == want) {
            m = split(uris, u, " ")
            for (j = 1; j <= m; j++)
              printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[j], want, comps
          }
        }
        types = uris = suites = comps = signed = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($1); sub(/:$/, "", key)
        val = $0; sub(/^[^:]*:[ \t]*/, "", val)
        if (key == "types") types = val
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "signed-by") signed = val
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    awk -v want="$codename" '
      $1 == "deb" {
        opts = ""; i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
        if ($(i + 1) != want) next
        line = "deb-src " opts $i " " want
        for (k = i + 2; k <= NF && $k !~ /^#/; k++) line = line " " $k
        print line
      }' "$f"
  done
} | sort -u >"$list"
[[ -s $list ]] || { echo "$0: no apt source for the suite $codename" >&2; exit 1; }

apt_opts=(
  -o "Dir::Etc::SourceList=$list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache::Archives=$apt_dir/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
)
# As root apt would download as the user _apt, who cannot write into a private cache.
[[ $(id -u) -ne 0 ]] || apt_opts+=(-o "APT::Sandbox::User=root")
echo "Fetching Debian sources from $codename: ${wanted[*]}"
apt-get "${apt_opts[@]}" -qq update
work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
for p in "${wanted[@]}"; do
  # --only-source: the source package of that name (not the one building a binary of it).
  (cd "$work" && apt-get "${apt_opts[@]}" -qq source --only-source "$p" >/dev/null)
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$p-*" | head -n 1)
  [[ -n $tree ]] || { echo "$0: apt-get source $p unpacked nothing" >&2; exit 1; }
  dpkg-parsechangelog -l "$tree/debian/changelog" -S Version >"$cache/$p.version"
  mv "$tree" "$cache/$p"
  rm -rf "${work:?}"/*
  echo "  $p $(cat "$cache/$p.version")"
done
