#!/usr/bin/env bash
# One check of the Debian package, installed into a scratch root (dpkg -x) by the fixture check
# `unpack`; each check is a CTest test of its own (tests/dist/CMakeLists.txt):
#   unpack    the package exists and unpacks into ROOT
#   fields    its name, version and architecture
#   files     what it installs: the two programs, their man pages (the tool's in Russian too), its
#             message catalogues, the copyright and changelog.gz (for this version), the Zabbix
#             agent's keys (a configuration file of the package, where Debian's agent reads them)
#             and the Zabbix template, nothing else; no dependency on the agent
#   catalogue the Russian catalogue is where the C library's gettext looks, and holds the program's
#             sentences
#   lintian   Debian's own package checker: no error and no warning (its notes are allowed)
#   version   the installed velbo7t-check --version
#   demo      the installed velbo7t-check --demo identifies the built-in register
#   sim       the installed velbo7t-check against the installed velbo7t-sim
#   man PAGE  the man page renders at 80 columns without a warning, names the version, and the
#             tool's page says what a scan and the list do and what a scan leaves alone; PAGE
#             ru/velbo7t-check is the tool's Russian page
#
# Usage: deb-test.sh CHECK DEB VERSION ROOT [PAGE]     Exit 0 passed, 1 failed (a missing package is
# a failure: make dist makes it).
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

what=${1:?usage: deb-test.sh CHECK DEB VERSION ROOT [PAGE]}
deb=${2:?usage}
version=${3:?usage}
root=${4:?usage}
check="$root/usr/bin/velbo7t-check"
sim="$root/usr/bin/velbo7t-sim"
man1="$root/usr/share/man/man1"
catalogue="$root/usr/share/locale/ru/LC_MESSAGES/velbo7t-check.mo"
doc="$root/usr/share/doc/velbo7t-check"
zabbix_conf=/etc/zabbix/zabbix_agentd.conf.d/velbo7t-check.conf
zabbix_template=/usr/share/velbo7t-check/zabbix/velbo7t-template.yaml

unpack() {
  release_file "$deb" || return
  rm -rf "$root"
  dpkg -x "$deb" "$root" || problem "dpkg -x $deb"
}

fields() {
  local field
  field() { dpkg-deb -f "$deb" "$1"; }
  [[ "$(field Package)" == velbo7t-check ]] || problem "package name: $(field Package)"
  [[ "$(field Version)" == "$version" ]] || problem "package version: $(field Version), not $version"
  [[ "$(field Architecture)" == amd64 ]] || problem "architecture: $(field Architecture)"
}

files() {
  local f unexpected
  for f in "$check" "$sim" "$man1/velbo7t-check.1.gz" "$man1/velbo7t-sim.1.gz" "$doc/copyright" \
    "$doc/changelog.gz" "$root/usr/share/man/ru/man1/velbo7t-check.1.gz" "$catalogue" \
    "$root$zabbix_conf" "$root$zabbix_template"; do
    [[ -f "$f" ]] || problem "not installed: ${f#"$root"}"
  done
  unexpected=$(cd "$root" && find . -type f |
    grep -v -E '^\./usr/(bin|share/man/(ru/)?man1)/|^\./usr/share/doc/velbo7t-check/(copyright|changelog\.gz)$' |
    grep -v -E '^\./usr/share/locale/[a-z_A-Z]+/LC_MESSAGES/velbo7t-check\.mo$' |
    grep -v -x -F -e ".$zabbix_conf" -e ".$zabbix_template")
  [[ -z "$unexpected" ]] ||
    problem "installs outside /usr/bin, the man pages, the catalogues and its doc folder: $unexpected"
  [[ "$(dpkg-deb --info "$deb" conffiles)" == "$zabbix_conf" ]] ||
    problem "conffiles: $(dpkg-deb --info "$deb" conffiles 2>&1), not $zabbix_conf"
  ! dpkg-deb -f "$deb" Depends Recommends | grep -qi zabbix ||
    problem "depends on Zabbix: $(dpkg-deb -f "$deb" Depends Recommends)"
  zcat "$doc/changelog.gz" | head -1 | grep -qF "velbo7t-check ($version) " ||
    problem "changelog.gz does not start with version $version"
}

run_lintian() {
  local findings
  if ! command -v lintian >/dev/null; then
    problem "lintian is not installed (tools/install-deps.sh installs it)"
    return
  fi
  findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
  [[ -z "$findings" ]] || problem "lintian: $findings"
}

installed_catalogue() {
  local text
  text=$(msgunfmt "$catalogue" 2>&1) || {
    problem "msgunfmt ${catalogue#"$root"}: $text"
    return
  }
  [[ "$text" == *'msgstr "последовательные порты не найдены"'* ]] ||
    problem "${catalogue#"$root"} lacks the Russian sentences"
}

tool_version() {
  local out rc
  out=$("$check" --version 2>&1)
  rc=$?
  [[ $rc -eq 0 && "$out" == "velbo7t-check $version" ]] ||
    problem "velbo7t-check --version: exit $rc, '$out'"
}

demo() {
  local out rc
  out=$("$check" --demo --encoding utf-8 2>&1)
  rc=$?
  [[ $rc -eq 0 && "$out" == *"Номер ККМ 12345678"* && "$out" == *"Версия ККМ 3.02"* ]] ||
    problem "velbo7t-check --demo: exit $rc, '$out'"
}

against_sim() {
  local sim_out sim_pid pts out rc
  exec {sim_out}< <(exec "$sim" --kkm 00777001)
  sim_pid=$!
  # shellcheck disable=SC2064  # the pid is known now
  trap "kill $sim_pid 2>/dev/null" EXIT
  read -r -t 10 -u "$sim_out" pts || pts=
  if [[ "$pts" != /dev/pts/* ]]; then
    problem "velbo7t-sim printed no terminal path: '$pts'"
    return
  fi
  out=$("$check" --json "$pts" 2>&1)
  rc=$?
  [[ $rc -eq 0 && "$out" == *'"outcome":"identified"'* && "$out" == *'"kkm_number":"00777001"'* ]] ||
    problem "check against the sim on $pts: exit $rc, '$out'"
}

man_page() {
  local page=${1:?the man check needs a PAGE} file text err warnings widest fact missing=
  file="$man1/$page.1.gz"
  [[ $page == ru/* ]] && file="$root/usr/share/man/$(dirname "$page")/man1/$(basename "$page").1.gz"
  if [[ ! -f "$file" ]]; then
    problem "not installed: ${file#"$root"}"
    return
  fi
  # Bold and underline as overstrikes are taken out; the text is what a terminal shows.
  err=$(mktemp)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>"$err" | sed 's/.\x08//g')
  # A page in Russian is set for a UTF-8 terminal, as man sets it: the default device has no Cyrillic.
  if [[ $page == ru/* ]]; then
    warnings=$(zcat "$file" | groff -ww -z -man -Kutf-8 -Tutf8 2>&1)
  else
    warnings=$(zcat "$file" | groff -ww -z -man 2>&1)
  fi
  widest=$(wc -L <<<"$text")
  local facts=()
  [[ $page == velbo7t-check ]] && facts=("--scan" "--list" "WHAT A SCAN LEAVES ALONE" "/var/lock/LCK..")
  [[ $page == ru/velbo7t-check ]] && facts=("--scan" "--list" "ЧТО ОПРОС НЕ ТРОГАЕТ" "/var/lock/LCK.." "LANGUAGE")
  for fact in "${facts[@]}"; do [[ "$text" == *"$fact"* ]] || missing+=" '$fact'"; done
  if [[ -s "$err" || -n "$warnings" || -n "$missing" || $widest -gt 80 || "$text" != *"$version"* ]] ||
    ! grep -Eq "^ +$(basename "$page") +- " <<<"$text"; then
    problem "man $page: man said '$(cat "$err")', groff -ww said '$warnings', widest line $widest," \
      "missing$missing"
  fi
  rm -f "$err"
}

case "$what" in
  unpack) unpack ;;
  fields) fields ;;
  files) files ;;
  catalogue) installed_catalogue ;;
  lintian) run_lintian ;;
  version) tool_version ;;
  demo) demo ;;
  sim) against_sim ;;
  man) man_page "${5:-}" ;;
  *) unknown_check deb-test "$what" ;;
esac
verdict deb-test "$what"
