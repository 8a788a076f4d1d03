#!/usr/bin/env bash
# The Windows installer under wine, on the display in DISPLAY (see with-xvfb.sh), in a
# wine prefix of its own, made afresh:
#   - the package's tables, read with msiinfo: per-user, no elevation, the product's
#     codes, version and publisher, the shortcut's AppUserModelID, the major upgrade;
#   - msiexec /i /qn: the four files in %LOCALAPPDATA%\Programs\Brelvanth CDM Studio,
#     byte for byte what was packaged; the Start-menu shortcut to the executable with
#     the product's icon; the per-user entry of installed apps;
#   - the installed executable, started as the shortcut starts it, without a WebView2
#     runtime: Microsoft's loader beside it loaded, the "Error" dialog, Return, 101;
#   - msiexec /x /qn: nothing of the installation left, the web profile untouched;
#   - the next version over this one: one product left, the newer; this one refused
#     over the newer; then removed.
#
#   installer_test.sh CONFIG
# CONFIG (written by CMakeLists.txt) sets: wine_run prefix work probe app strip msi
# version product_code upgrade_code stage_dir next_msi next_version next_product_code
# next_stage_dir loader license readme icon. The packaged executable (in stage_dir) is
# the built one, app, stripped.
set -euo pipefail
shopt -s extglob
(($# == 1)) || { echo "usage: $0 CONFIG" >&2; exit 2; }
# shellcheck disable=SC1090
source "$1"
[[ -n ${DISPLAY:-} ]] || { echo "$0: needs DISPLAY" >&2; exit 2; }
for tool in xdotool msiinfo cmp; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done
# No menu entries or file associations of the prefix in the real home.
[[ ${WINEDLLOVERRIDES:-} == *winemenubuilder.exe=d* ]] ||
  export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset WEBVIEW2_BROWSER_EXECUTABLE_FOLDER

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

app_pid=""
cleanup() { [[ -z $app_pid ]] || kill "$app_pid" 2>/dev/null || true; }
trap cleanup EXIT
rm -rf "$work" "$prefix"
mkdir -p "$work"
"$wine_run" --prefix "$prefix" --init

wine() { "$wine_run" --prefix "$prefix" "$@"; }
# A Windows program's output, without the CR of its line ends.
probe() { wine "$probe" "$@" | tr -d '\r'; }
# The value of KEY in "Key=Value" lines on stdin (the first such line).
value() { awk -v key="$1=" 'index($0, key) == 1 && !found { print substr($0, length(key) + 1); found = 1 }'; }
unix_path() { wine winepath -u "$1" | tr -d '\r'; }
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

# Column $2 of the row of table $1 whose first column is $3 (msiinfo export).
table_value() {
  msiinfo export "$msi" "$1" | tr -d '\r' | awk -F '\t' -v key="$3" -v col="$2" 'NR > 3 && $1 == key { print $col }'
}

# Installs or removes a package with msiexec, quietly; $1: /i or /x, $2: the package,
# $3: the exit status expected. The log is kept in the work folder.
msiexec() {
  local log="$work/msiexec-$((++msiexec_runs))-${1#/}-$(basename "$2").log" status=0
  last_log=$log
  wine msiexec "$1" "$(windows_path "$2")" /qn /l*v "$(windows_path "$log")" || status=$?
  if [[ $status != "$3" ]]; then
    fail "msiexec $1 $(basename "$2"): exit status $status, expected $3 (log: $log)"
    return 1
  fi
}
msiexec_runs=0

# The uninstall entry of product $1 as the registry holds it: HKCU for a per-user
# installation on Windows; wine writes it under HKLM whatever the context, so either
# is taken. Prints the "reg query" output, empty when there is none.
uninstall_entry() {
  local key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" hive out
  for hive in HKCU HKLM; do
    if out=$(wine reg query "$hive\\$key" 2>/dev/null | tr -d '\r') && [[ -n $out ]]; then
      echo "$out"
      return
    fi
  done
}
reg_value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }'; }

# ---------------------------------------------------------------------------------------
step "the package's tables"
# The PE header's TimeDateStamp of file $1 (strip writes the time it runs there).
pe_time() {
  local header
  header=$(od -An -t u4 -j 60 -N 4 "$1")
  od -An -t u4 -j $((header + 8)) -N 4 "$1" | tr -d ' '
}
for stage in "$stage_dir" "$next_stage_dir"; do
  SOURCE_DATE_EPOCH=$(pe_time "$stage/brelvanth-cdm-studio.exe") "$strip" -o "$work/stripped.exe" "$app"
  cmp -s "$work/stripped.exe" "$stage/brelvanth-cdm-studio.exe" ||
    fail "the executable in $stage is not the built $app, stripped"
done
summary=$(msiinfo suminfo "$msi")
grep -qx 'Template: x64;1033' <<<"$summary" || fail "summary: not an x64 package: $summary"
# Word Count (msiinfo: "Source"): bit 8, elevated privileges not required; bit 2, compressed.
word_count=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$summary")
[[ -n $word_count ]] && (((word_count & 8) && (word_count & 2))) ||
  fail "summary: Word Count '$word_count' does not say \"no elevation\" and \"compressed\""
grep -qx 'Version: 500 (1f4)' <<<"$summary" || fail "summary: the package does not need Windows Installer 5.0"
declare -A wanted=(
  [ProductName]="Brelvanth CDM Studio" [ProductVersion]=$version [Manufacturer]=taverlund
  [ProductCode]=$product_code [UpgradeCode]=$upgrade_code [ARPPRODUCTICON]=AppIcon.ico
)
for property in "${!wanted[@]}"; do
  got=$(table_value Property 2 "$property")
  [[ $got == "${wanted[$property]}" ]] || fail "Property $property: '$got', expected '${wanted[$property]}'"
done
for property in ALLUSERS MSIINSTALLPERUSER; do
  got=$(table_value Property 2 "$property")
  [[ -z $got ]] || fail "Property $property is set ('$got'): not a per-user package"
done
[[ -n $(table_value Icon 1 AppIcon.ico) ]] || fail "no AppIcon.ico in the Icon table"
# The install folder removed on uninstall (a RemoveFile row for the folder itself, no
# file name, InstallMode 2): wine removes an emptied folder even without it.
remove_modes=$(msiinfo export "$msi" RemoveFile | tr -d '\r' |
  awk -F '\t' 'NR > 3 && $3 == "" && $4 == "INSTALLDIR" { print $5 }')
[[ $remove_modes == 2 ]] || fail "RemoveFile: the install folder is not removed on uninstall ('$remove_modes')"
# The shortcut, its target and its AppUserModelID.
[[ $(table_value Shortcut 5 AppShortcut) == "[#AppExe]" ]] || fail "the shortcut does not start [#AppExe]"
[[ $(table_value File 3 AppExe) == *"|brelvanth-cdm-studio.exe" ]] || fail "AppExe is not brelvanth-cdm-studio.exe"
aumid_row=$(msiinfo export "$msi" MsiShortcutProperty | tr -d '\r' | awk -F '\t' 'NR > 3 { print $2 "|" $3 "|" $4 }')
[[ $aumid_row == "AppShortcut|System.AppUserModel.ID|com.taverlund.cdm.studio" ]] ||
  fail "MsiShortcutProperty: '$aumid_row'"
# The major upgrade: older versions of the upgrade code found and removed early.
upgrade_rows=$(msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F '\t' 'NR > 3 { print $1 "|" $2 "|" $3 "|" $7 }')
grep -qxF "$upgrade_code||$version|WIX_UPGRADE_DETECTED" <<<"$upgrade_rows" ||
  fail "Upgrade: no row for older versions: $upgrade_rows"
[[ -n $(msiinfo export "$msi" InstallExecuteSequence | awk -F '\t' '$1 == "RemoveExistingProducts"') ]] ||
  fail "InstallExecuteSequence: no RemoveExistingProducts"

# ---------------------------------------------------------------------------------------
step "install $(basename "$msi")"
folders=$(probe folders)
local_app_data=$(value LocalAppData <<<"$folders")
start_menu=$(value Programs <<<"$folders")
roaming_app_data=$(value RoamingAppData <<<"$folders")
[[ -n $local_app_data && -n $start_menu && -n $roaming_app_data ]] || { fail "no user folders: $folders"; exit 1; }
install_dir_win="$local_app_data\\Programs\\Brelvanth CDM Studio"
install_dir=$(unix_path "$install_dir_win")
shortcut_win="$start_menu\\Brelvanth CDM Studio.lnk"
shortcut=$(unix_path "$shortcut_win")
profile=$(unix_path "$local_app_data\\com.taverlund.cdm.studio")
registry_key='HKCU\Software\taverlund\Brelvanth CDM Studio'

# The user's profile folder as it is before any installation (names only, the temporary
# folder aside): what an uninstallation may leave is compared with it.
user_dir=$(dirname "$(dirname "$(unix_path "$local_app_data")")")
profile_tree() { find "$user_dir" -path "$user_dir/AppData/Local/Temp" -prune -o -print | sort; }
profile_tree >"$work/profile-before"

# Everything an installation of product $1 (version $2, packaged from folder $3) shows.
check_installed() {
  local code=$1 ver=$2 packaged=$3
  local files
  files=$(cd "$install_dir" 2>/dev/null && ls -A | sort | tr '\n' ' ')
  [[ $files == "README.txt WebView2Loader-LICENSE.txt WebView2Loader.dll brelvanth-cdm-studio.exe " ]] ||
    fail "$install_dir holds: '$files'"
  cmp -s "$install_dir/brelvanth-cdm-studio.exe" "$packaged/brelvanth-cdm-studio.exe" ||
    fail "the installed executable is not the packaged one"
  cmp -s "$install_dir/WebView2Loader.dll" "$loader" || fail "the installed WebView2Loader.dll is not Microsoft's $loader"
  cmp -s "$install_dir/WebView2Loader-LICENSE.txt" "$license" || fail "WebView2Loader-LICENSE.txt is not $license"
  cmp -s "$install_dir/README.txt" "$readme" || fail "README.txt is not $readme"

  # The shortcut (its AppUserModelID where the shell link can tell it: not in wine).
  if [[ ! -f $shortcut ]]; then
    fail "no shortcut $shortcut"
  else
    local link icon_file aumid
    link=$(probe shortcut "$shortcut_win") || fail "cannot read the shortcut: $link"
    [[ $(value Target <<<"$link") == "$install_dir_win\\brelvanth-cdm-studio.exe" ]] ||
      fail "shortcut target: $(value Target <<<"$link")"
    [[ $(value WorkingDirectory <<<"$link") == "$install_dir_win"?(\\) ]] ||
      fail "shortcut working folder: $(value WorkingDirectory <<<"$link")"
    icon_file=$(value IconFile <<<"$link")
    cmp -s "$(unix_path "$icon_file")" "$icon" || fail "the shortcut's icon '$icon_file' is not the app's icon"
    aumid=$(value AppUserModelID <<<"$link")
    case $aumid in
      com.taverlund.cdm.studio) ;;
      "<not readable: E_NOTIMPL>")
        echo "   (wine's shell link holds no properties: the AppUserModelID was checked in MsiShortcutProperty)" ;;
      *) fail "shortcut AppUserModelID: '$aumid'" ;;
    esac
  fi

  # Installed apps: the Windows Installer's per-user record, and the uninstall entry.
  local info entry
  info=$(probe product "$code") || fail "cannot read the product $code: $info"
  [[ $(value State <<<"$info") == installed ]] || fail "product $code: $info"
  [[ $(value InstalledProductName <<<"$info") == "Brelvanth CDM Studio" ]] || fail "product name: $info"
  [[ $(value VersionString <<<"$info") == "$ver" ]] || fail "product version: $info"
  [[ $(value Publisher <<<"$info") == taverlund ]] || fail "product publisher: $info"
  cmp -s "$(unix_path "$(value ProductIcon <<<"$info")")" "$icon" || fail "product icon: $info"
  entry=$(uninstall_entry "$code")
  if [[ -z $entry ]]; then
    fail "no uninstall entry $code"
  else
    [[ $(reg_value DisplayName <<<"$entry") == "Brelvanth CDM Studio" ]] || fail "DisplayName: $entry"
    [[ $(reg_value DisplayVersion <<<"$entry") == "$ver" ]] || fail "DisplayVersion: $entry"
    [[ $(reg_value Publisher <<<"$entry") == taverlund ]] || fail "Publisher: $entry"
    [[ $(reg_value InstallLocation <<<"$entry") == "$install_dir_win"?(\\) ]] || fail "InstallLocation: $entry"
  fi
  wine reg query "$registry_key" >/dev/null 2>&1 || fail "no $registry_key"
}

# Nothing of an installation of product $1 left.
check_removed() {
  local code=$1
  [[ ! -e $install_dir ]] || fail "$install_dir is still there: $(ls -A "$install_dir" | tr '\n' ' ')"
  [[ ! -e $shortcut ]] || fail "the shortcut is still there"
  local info
  info=$(probe product "$code") || fail "cannot ask for the product $code: $info"
  [[ $(value State <<<"$info") == absent ]] || fail "product $code still installed: $info"
  [[ -z $(uninstall_entry "$code") ]] || fail "the uninstall entry $code is still there"
  [[ -z $(probe related "$upgrade_code") ]] || fail "products of the upgrade code left: $(probe related "$upgrade_code")"
  ! wine reg query 'HKCU\Software\taverlund' >/dev/null 2>&1 || fail "HKCU\\Software\\taverlund is still there"
  [[ ! -e $(unix_path "$roaming_app_data\\Microsoft\\Installer\\$code") ]] ||
    fail "the product's cached icon folder is still there"
}

msiexec /i "$msi" 0 || exit 1
check_installed "$product_code" "$version" "$stage_dir"
[[ $(probe related "$upgrade_code") == "ProductCode=$product_code" ]] || fail "related products: $(probe related "$upgrade_code")"

# ---------------------------------------------------------------------------------------
step "the installed executable, without a WebView2 runtime"
# Started as the shortcut starts it: its target, in its working folder.
link=$(probe shortcut "$shortcut_win") || { fail "cannot read the shortcut: $link"; exit 1; }
target_win=$(value Target <<<"$link")
working_dir=$(unix_path "$(value WorkingDirectory <<<"$link")")
error_windows() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true; }
rm -f "$work/status"
(
  status=0
  cd "$working_dir" && wine "$target_win" 2>"$work/app-stderr" || status=$?
  echo "$status" >"$work/status"
) &
app_pid=$!
dialog=""
for _ in $(seq 1 600); do
  dialog=$(error_windows | head -n1)
  [[ -n $dialog || -f $work/status ]] && break
  sleep 0.1
done
if [[ -z $dialog ]]; then
  fail "no \"Error\" window (status $(cat "$work/status" 2>/dev/null || echo running); stderr: $(tr -d '\r' <"$work/app-stderr"))"
else
  # The loader that answered "no runtime" is Microsoft's, loaded from beside the
  # installed executable.
  modules=$(probe modules brelvanth-cdm-studio.exe)
  grep -qixF "Module=$install_dir_win\\WebView2Loader.dll" <<<"$modules" ||
    fail "the running program has not loaded $install_dir_win\\WebView2Loader.dll: $modules"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  for _ in $(seq 1 300); do
    [[ -f $work/status ]] && break
    sleep 0.1
  done
  status=$(cat "$work/status" 2>/dev/null || echo "still running")
  [[ $status == 101 ]] || fail "after Return: exit status $status, expected 101"
  [[ -z $(error_windows) ]] || fail "the \"Error\" window is still there"
fi
wait "$app_pid" 2>/dev/null || true
app_pid=""

# ---------------------------------------------------------------------------------------
step "uninstall $(basename "$msi")"
# The web profile is the user's: a file in it outlives the uninstallation.
mkdir -p "$profile"
echo "the user's" >"$profile/kept.txt"
msiexec /x "$msi" 0 || exit 1
check_removed "$product_code"
[[ $(cat "$profile/kept.txt" 2>/dev/null) == "the user's" ]] || fail "the web profile $profile was touched"

# ---------------------------------------------------------------------------------------
step "upgrade $version -> $next_version"
msiexec /i "$msi" 0 || exit 1
msiexec /i "$next_msi" 0 || exit 1
[[ $(probe related "$upgrade_code") == "ProductCode=$next_product_code" ]] ||
  fail "after the upgrade, products of the upgrade code: $(probe related "$upgrade_code")"
[[ $(probe product "$product_code" | value State) == absent ]] || fail "$version is still installed"
[[ -z $(uninstall_entry "$product_code") ]] || fail "the uninstall entry of $version is still there"
check_installed "$next_product_code" "$next_version" "$next_stage_dir"
# An older version does not go over a newer one: its launch condition fails the
# installation (1603, fatal error; an exit status keeps its low 8 bits under wine).
msiexec /i "$msi" $((1603 & 255)) || true
grep -aqF "WIX_DOWNGRADE_DETECTED = $next_product_code" "$last_log" ||
  fail "the refused downgrade did not find the newer version: $last_log"
[[ $(probe related "$upgrade_code") == "ProductCode=$next_product_code" ]] ||
  fail "after the refused downgrade, products of the upgrade code: $(probe related "$upgrade_code")"
msiexec /x "$next_msi" 0 || exit 1
check_removed "$next_product_code"
check_removed "$product_code"

# Nothing new in the user's profile but the web profile and two empty folders that
# are not the package's: %LOCALAPPDATA%\Programs, the shell's folder for per-user
# programs, and %APPDATA%\Microsoft\Installer, Windows Installer's cache.
profile_tree >"$work/profile-after"
local_programs=$(unix_path "$local_app_data\\Programs")
installer_cache=$(unix_path "$roaming_app_data\\Microsoft\\Installer")
left=$(comm -13 "$work/profile-before" "$work/profile-after" |
  grep -vxF -e "$local_programs" -e "$installer_cache" -e "$profile" -e "$profile/kept.txt" || true)
[[ -z $left ]] || fail "left in the user's profile after the uninstallations: $left"
for folder in "$local_programs" "$installer_cache"; do
  [[ -z $(ls -A "$folder" 2>/dev/null) ]] || fail "$folder is not empty: $(ls -A "$folder")"
done

((failures == 0)) || { echo "$failures failure(s); msiexec logs in $work" >&2; exit 1; }
echo "installer: all checks passed"
