#!/usr/bin/env bash
# Checks the Windows release zip.
#   contents  the entries (a folder with the two 32-bit programs and README.txt, sorted, one time
#             stamp) and README.txt: UTF-8 with a byte order mark, CR LF line ends, both
#             languages, the cable, the command line, the exit codes and the version.
#   wine      unpacks it and runs its velbo7t-check.exe under 32-bit Wine: --version, --help, a
#             usage error and a port that cannot be opened, each with its exit code.
#
# Usage: zip-test.sh contents|wine ZIP VERSION [WORK_DIR]
# Exit 0 passed, 1 failed, 77 skipped (no zip: make dist makes it; no 32-bit Wine).
# Wine runs through tools/wine/wine.sh, in a prefix of its own under WORK_DIR.
set -uo pipefail

wine_sh=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/wine/wine.sh

mode=${1:?usage: zip-test.sh contents|wine ZIP VERSION [WORK_DIR]}
zip=${2:?usage}
version=${3:?usage}
work=${4:-$(mktemp -d)}
folder="Velbo7TInfo-$version"
if [[ ! -f "$zip" ]]; then
  echo "zip-test: no $zip (make dist makes it): skipped"
  exit 77
fi

failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}
ok() { echo "ok   $*"; }
finish() {
  echo "$failed failed"
  [[ $failed -eq 0 ]]
  exit
}

rm -rf "$work/unpacked"
mkdir -p "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked" || { fail "unzip $zip"; finish; }
dir="$work/unpacked/$folder"

check_contents() {
  local entries expected
  entries=$(unzip -Z1 "$zip" | tr '\n' ' ')
  expected="$folder/README.txt $folder/Velbo7TInfo.exe $folder/velbo7t-check.exe "
  if [[ "$entries" == "$expected" ]]; then
    ok "entries: $entries"
  else
    fail "entries, in this order, should be: $expected; are: $entries"
  fi
  local stamps
  stamps=$(TZ=UTC unzip -Z -T "$zip" | awk '$1 ~ /^-/ {print $7}' | sort -u | wc -l)
  if [[ $stamps -eq 1 ]]; then
    ok "one time stamp on every entry"
  else
    fail "$stamps different time stamps"
  fi

  local what
  what=$(file -b "$dir/Velbo7TInfo.exe")
  [[ "$what" == "PE32 executable (GUI) Intel 80386"* ]] || fail "Velbo7TInfo.exe: $what"
  what=$(file -b "$dir/velbo7t-check.exe")
  [[ "$what" == "PE32 executable (console) Intel 80386"* ]] || fail "velbo7t-check.exe: $what"

  local readme="$dir/README.txt"
  [[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" == efbbbf ]] ||
    fail "README.txt does not start with the UTF-8 byte order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README.txt is not valid UTF-8"
  local lines crlf
  lines=$(tr -cd '\n' <"$readme" | wc -c)
  crlf=$(grep -c $'\r$' "$readme")
  if [[ $lines -gt 0 && $crlf -eq $lines && $(tr -cd '\r' <"$readme" | wc -c) -eq $lines ]]; then
    ok "README.txt: $lines lines, every one ending in CR LF"
  else
    fail "README.txt: $lines line ends, $crlf of them CR LF"
  fi
  local text
  text=$(tr -d '\r' <"$readme")
  local needle
  for needle in "Velbo7TInfo $version for Windows" "Velbo7TInfo $version для Windows" \
    "2 - 2" "3 - 3" "5 - 5" "no longer than 6 m" "не должна"$'\n'"  превышать 6 м" \
    "velbo7t-check [--json] [--trace] [--log FILE] [--encoding utf-8|cp1251] PORT" \
    "Exit codes" "Коды завершения" "64   a usage error" "64   ошибка в командной строке" \
    "Проверить связь" "Windows XP SP3"; do
    [[ "$text" == *"$needle"* ]] || fail "README.txt lacks: $needle"
  done
  [[ "$text" != *"@VERSION@"* ]] || fail "README.txt still has the @VERSION@ placeholder"
}

check_under_wine() {
  local wdir="$work/wine"
  # This machine's kernel runs i386 code only through binfmt_misc and qemu-user
  # (tools/install-deps.sh sets that up).
  if ! "$wine_sh" "$wdir" check-i686; then
    echo "zip-test: skipped: no 32-bit Wine runs here"
    exit 77
  fi
  local exe="$dir/velbo7t-check.exe"
  # arguments | exit code | what the output holds
  local cases=(
    "--version|0|velbo7t-check $version"
    "--help|0|Exit status: 0 identified, 1 no link"
    "--bogus|64|usage: velbo7t-check"
    "200|2|COM200"
  )
  local c args want needle out rc
  for c in "${cases[@]}"; do
    IFS='|' read -r args want needle <<<"$c"
    # shellcheck disable=SC2086  # the arguments are single words
    out=$("$wine_sh" "$wdir" run "$exe" $args 2>&1 | tr -d '\r')
    rc=${PIPESTATUS[0]}
    if [[ $rc -eq $want && "$out" == *"$needle"* ]]; then
      ok "velbo7t-check.exe $args: exit $rc"
    else
      fail "velbo7t-check.exe $args: exit $rc (want $want), output: $out"
    fi
  done
  "$wine_sh" "$wdir" stop
}

case "$mode" in
  contents) check_contents ;;
  wine) check_under_wine ;;
  *)
    echo "zip-test: unknown mode $mode" >&2
    exit 2
    ;;
esac
finish
