#!/usr/bin/env bash
# Fetches Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) for the
# Windows cross-build, at the version pinned in cmake/windows/webview2-sdk.lock.
#
#   fetch-webview2-sdk.sh CACHE_DIR [LOCK_FILE]
#   fetch-webview2-sdk.sh --check CACHE_DIR [LOCK_FILE]
#
# The .NET SDK's own restore brings the package from the machine's configured NuGet
# source (a throwaway project with one package reference, its packages folder inside
# CACHE_DIR/nuget). The .nupkg's SHA-256 is checked against the lock file, and only then
# is that verified archive unpacked into CACHE_DIR/<version>/, which the build reads:
#   include/WebView2.h, include/WebView2EnvironmentOptions.h
#   x64/WebView2Loader.dll      the loader shipped beside the application
#   LICENSE.txt                 the licence under which the loader is redistributed
# A verified folder already there is kept. Prints that folder on the last line.
# LOCK_FILE (by default cmake/windows/webview2-sdk.lock) names package, version and digest.
# With --check it fetches nothing: it succeeds when the verified folder is there or the
# .NET SDK can restore it, and otherwise prints one line saying what is missing and how
# to get it, and fails.
set -euo pipefail
check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi
(($# == 1 || $# == 2)) || { echo "usage: $0 [--check] CACHE_DIR [LOCK_FILE]" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lock=${2:-$root/cmake/windows/webview2-sdk.lock}
field() { awk -v k="$1" '$1 == k { print $2 }' "$lock"; }
package=$(field package) version=$(field version) sha256=$(field sha256)
[[ -n $package && -n $version && ${#sha256} == 64 ]] || { echo "$0: $lock is incomplete" >&2; exit 1; }

sdk=$1/$version
if [[ -f $sdk/.verified && $(cat "$sdk/.verified") == "$sha256" ]]; then
  ((check)) || echo "$(cd "$sdk" && pwd)"
  exit 0
fi

command -v dotnet >/dev/null || {
  echo "Missing: the .NET SDK (dotnet), which Debian does not ship; the Windows build needs it once, to restore $package $version. Install Microsoft's .NET SDK for Debian 12 (Microsoft's guide \"Install .NET on Debian\"), then run the command again; the Linux app alone needs none (bash scripts/run.sh)." >&2
  exit 1
}
((check == 0)) || exit 0
cache=$(mkdir -p "$1" && cd "$1" && pwd)
sdk=$cache/$version
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
# The project targets the installed SDK's own framework: nothing else is restored.
major=$(dotnet --version | cut -d. -f1)
[[ $major =~ ^[0-9]+$ ]] || { echo "$0: cannot read the .NET SDK's version" >&2; exit 1; }

work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/restore.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net$major.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="$package" Version="[$version]" />
  </ItemGroup>
</Project>
PROJECT
echo "Restoring $package $version with the .NET SDK"
packages=$cache/nuget
if ! dotnet restore "$work/restore.csproj" --packages "$packages" --nologo -v quiet >"$work/restore.log" 2>&1; then
  cat "$work/restore.log" >&2
  echo "$0: the restore of $package $version failed" >&2
  exit 1
fi
id=${package,,}
nupkg=$packages/$id/$version/$id.$version.nupkg
[[ -f $nupkg ]] || { echo "$0: the restore left no $nupkg" >&2; exit 1; }
got=$(sha256sum "$nupkg" | cut -d' ' -f1)
if [[ $got != "$sha256" ]]; then
  echo "$0: $nupkg has SHA-256 $got, expected $sha256 ($lock)" >&2
  exit 1
fi

# Unpack the verified archive (a ZIP) and keep what the build uses.
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$nupkg")
rm -rf "$sdk"
mkdir -p "$sdk/include" "$sdk/x64"
cp "$work/unpacked/build/native/include/WebView2.h" "$work/unpacked/build/native/include/WebView2EnvironmentOptions.h" "$sdk/include/"
cp "$work/unpacked/build/native/x64/WebView2Loader.dll" "$sdk/x64/"
cp "$work/unpacked/LICENSE.txt" "$sdk/LICENSE.txt"
echo "$sha256" >"$sdk/.verified"
echo "  $package $version: SHA-256 verified"
echo "$sdk"
