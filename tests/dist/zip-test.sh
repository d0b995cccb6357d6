#!/usr/bin/env bash
# One check of the Windows release zip, unpacked into WORK by the fixture check `unpack`; each check
# is a CTest test of its own (tests/dist/CMakeLists.txt):
#   unpack        the zip exists and unpacks
#   entries       a folder with README.txt, the two programs and zabbix/ (the agent's keys for
#                 Windows and the template), sorted, under one time stamp
#   programs      both are 32-bit PE programs: Velbo7TInfo.exe GUI, velbo7t-check.exe console
#   readme-form   README.txt: UTF-8 with a byte order mark, every line ending in CR LF
#   readme-text   README.txt names the version in both languages, the cable, the command line and
#                 the exit codes, the device-server port form and the monitoring options and
#                 folder, and holds no placeholder
#   run WANT NEEDLE ARGS...
#                 the unpacked velbo7t-check.exe ARGS under 32-bit Wine (tools/wine/wine.sh, in the
#                 prefix WORK/wine, which the CTest fixture makes) exits WANT, its output holding
#                 NEEDLE
#
# Usage: zip-test.sh CHECK ZIP VERSION WORK [...]     Exit 0 passed, 1 failed (a missing zip is a
# failure: make dist makes it).
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

wine_sh=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/wine/wine.sh

what=${1:?usage: zip-test.sh CHECK ZIP VERSION WORK [...]}
zip=${2:?usage}
version=${3:?usage}
work=${4:?usage}
shift 4
folder="Velbo7TInfo-$version"
dir="$work/unpacked/$folder"
readme="$dir/README.txt"

unpack() {
  release_file "$zip" || return
  rm -rf "$work/unpacked"
  mkdir -p "$work/unpacked"
  unzip -q "$zip" -d "$work/unpacked" || problem "unzip $zip"
}

entries() {
  local found expected stamps
  found=$(unzip -Z1 "$zip" | tr '\n' ' ')
  expected="$folder/README.txt $folder/Velbo7TInfo.exe $folder/velbo7t-check.exe"
  expected+=" $folder/zabbix/velbo7t-check.conf $folder/zabbix/velbo7t-template.yaml "
  [[ "$found" == "$expected" ]] ||
    problem "entries, in this order, should be: $expected; are: $found"
  stamps=$(TZ=UTC unzip -Z -T "$zip" | awk '$1 ~ /^-/ {print $7}' | sort -u | wc -l)
  [[ $stamps -eq 1 ]] || problem "$stamps different time stamps"
}

programs() {
  local kind
  kind=$(file -b "$dir/Velbo7TInfo.exe")
  [[ "$kind" == "PE32 executable (GUI) Intel 80386"* ]] || problem "Velbo7TInfo.exe: $kind"
  kind=$(file -b "$dir/velbo7t-check.exe")
  [[ "$kind" == "PE32 executable (console) Intel 80386"* ]] || problem "velbo7t-check.exe: $kind"
}

readme_form() {
  local lines crlf
  [[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" == efbbbf ]] ||
    problem "README.txt does not start with the UTF-8 byte order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || problem "README.txt is not valid UTF-8"
  lines=$(tr -cd '\n' <"$readme" | wc -c)
  crlf=$(grep -c $'\r$' "$readme")
  [[ $lines -gt 0 && $crlf -eq $lines && $(tr -cd '\r' <"$readme" | wc -c) -eq $lines ]] ||
    problem "README.txt: $lines line ends, $crlf of them CR LF"
}

readme_text() {
  local text needle
  text=$(tr -d '\r' <"$readme")
  for needle in "Velbo7TInfo $version for Windows" "Velbo7TInfo $version для Windows" \
    "2 - 2" "3 - 3" "5 - 5" "no longer than 6 m" "не должна"$'\n'"  превышать 6 м" \
    "velbo7t-check [--json] [--trace] [--log FILE] [--encoding utf-8|cp1251] PORT" \
    "Exit codes" "Коды завершения" "64   a usage error" "64   ошибка в командной строке" \
    "Проверить связь" "Windows XP SP3" "rfc2217://HOST:PORT" "rfc2217://ХОСТ:ПОРТ" \
    "--scan --json=array" "--metrics FILE" "--metrics ФАЙЛ" "The folder zabbix" "В папке zabbix"; do
    [[ "$text" == *"$needle"* ]] || problem "README.txt lacks: $needle"
  done
  [[ "$text" != *"@VERSION@"* ]] || problem "README.txt still has the @VERSION@ placeholder"
}

# A run ends in a second or two; one that does not end in 60 s is Wine's, and wine.sh's one retry
# tells it and makes it once more.
run_under_wine() {
  local want=${1:?run needs WANT NEEDLE ARGS...} needle=${2:?run needs NEEDLE} out rc
  local saved="$work/run.$$.out"
  shift 2
  # Into a file, not a pipe: a Wine process that outlives the program cannot hold the run open.
  WINE_RUN_TIMEOUT=60 "$wine_sh" "$work/wine" test "$dir/velbo7t-check.exe" "$@" \
    </dev/null >"$saved" 2>&1
  rc=$?
  out=$(tr -d '\r' <"$saved")
  rm -f "$saved"
  [[ $rc -eq $want && "$out" == *"$needle"* ]] ||
    problem "velbo7t-check.exe $*: exit $rc (want $want), output: $out"
}

case "$what" in
  unpack) unpack ;;
  entries) entries ;;
  programs) programs ;;
  readme-form) readme_form ;;
  readme-text) readme_text ;;
  run) run_under_wine "$@" ;;
  *) unknown_check zip-test "$what" ;;
esac
verdict zip-test "$what"
