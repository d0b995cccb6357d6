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
# The package installed by dpkg -i, as apt installs it, into a system of the check's own: a mount
# namespace whose /usr, /etc and /var are overlays on this system's (which stays as it was; run as
# root):
#   installed-ru   the installed velbo7t-check in ru_RU.UTF-8 says the port, the reason and the
#                  diagnosis of a device that takes no serial settings in Russian, as its
#                  installed catalogue has them
#   installed-man  man -L ru velbo7t-check is the Russian page, and it names every option the
#                  English page (man velbo7t-check) names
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

# Runs the check `installed-X` in a new mount namespace (this script again, as `inside-X`), with
# the overlays' writable layers in a scratch folder of its own that goes with it.
installed_system() {
  local scratch rc
  release_file "$deb" || return
  if [[ $(id -u) -ne 0 ]]; then
    problem "the package is installed in a mount namespace of its own: run as root"
    return
  fi
  scratch=$(mktemp -d)
  unshare --mount --propagation private "${BASH_SOURCE[0]}" "inside-${what#installed-}" "$deb" \
    "$version" "$scratch"
  rc=$?
  rm -rf "$scratch"
  exit $rc
}

# Inside the namespace: this system's /usr, /etc and /var with the scratch folder ($root here) as
# their writable layers, and the package installed by dpkg as on any system.
install_package() {
  local tree out
  for tree in usr etc var; do
    mkdir -p "$root/$tree/upper" "$root/$tree/work"
    mount -t overlay "velbo-$tree" \
      -o "lowerdir=/$tree,upperdir=$root/$tree/upper,workdir=$root/$tree/work" "/$tree" || {
      problem "no overlay on /$tree"
      return 1
    }
  done
  out=$(DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" 2>&1) || {
    problem "dpkg -i $deb: $out"
    return 1
  }
}

# The translation of the message $1 (a message without plural forms) in the installed catalogue.
translation() {
  msgunfmt --no-wrap /usr/share/locale/ru/LC_MESSAGES/velbo7t-check.mo |
    awk -v id="msgid \"$1\"" '$0 == id { getline; if (sub(/^msgstr "/, "")) { sub(/"$/, ""); print } }'
}

# velbo7t-check /dev/null: the port opens, but no serial line can be set up on it (no link, exit 1).
installed_russian() {
  local out rc english russian want missing=
  out=$(env -i PATH=/usr/bin:/bin LANG=ru_RU.UTF-8 velbo7t-check /dev/null 2>&1)
  rc=$?
  # Each sentence the program says here, English | the part of its translation before its place.
  for english in "port {1}" "the device takes no serial settings" "diagnosis: {1}"; do
    russian=$(translation "$english")
    want=${russian%%\{1\}*}
    if [[ -z "$want" || "$want" == "$english" ]]; then
      problem "the installed catalogue has no Russian for '$english'"
    elif [[ "$out" != *"$want"* ]]; then
      missing+=" '$want' (for '$english')"
    fi
  done
  if [[ -n "$missing" || $rc -ne 1 ]]; then
    problem "LANG=ru_RU.UTF-8 velbo7t-check /dev/null: exit $rc, missing$missing, printed:" "$out"
  fi
}

# The options a rendered page names (--json, --scan...), one a line.
page_options() { grep -o -E -- '--[a-z][a-z-]*[a-z]' | LC_ALL=C sort -u; }

installed_man_pages() {
  local where english russian missing
  where=$(LANG=ru_RU.UTF-8 man -L ru -w velbo7t-check 2>&1)
  [[ "$where" == /usr/share/man/ru/man1/velbo7t-check.1.gz ]] ||
    problem "man -L ru -w velbo7t-check: '$where', not the Russian page"
  english=$(LANG=C.UTF-8 MANWIDTH=80 man velbo7t-check 2>&1 | sed 's/.\x08//g')
  russian=$(LANG=ru_RU.UTF-8 MANWIDTH=80 man -L ru velbo7t-check 2>&1 | sed 's/.\x08//g')
  [[ "$english" == *"--scan"* ]] || problem "man velbo7t-check: '$english'"
  [[ "$russian" == *ПАРАМЕТРЫ* && "$russian" == *ДИАГНОСТИКА* ]] ||
    problem "man -L ru velbo7t-check is not the Russian page: '$(head -c 300 <<<"$russian")'"
  missing=$(comm -23 <(page_options <<<"$english") <(page_options <<<"$russian") | tr '\n' ' ')
  [[ -z "$missing" ]] || problem "man -L ru velbo7t-check does not name: $missing"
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
  installed-ru | installed-man) installed_system ;;
  inside-ru) install_package && installed_russian ;;
  inside-man) install_package && installed_man_pages ;;
  *) unknown_check deb-test "$what" ;;
esac
verdict deb-test "$what"
