#!/usr/bin/env bash
# Installs the Debian package into a scratch root (dpkg -x) and runs what it installed: the
# tool's --version and --demo, the tool against the installed virtual register, and both man
# pages rendered at 80 columns without a warning.
#
# Usage: deb-test.sh DEB VERSION      Exit 0 passed, 1 failed, 77 no package (make dist makes it).
set -uo pipefail

deb=${1:?usage: deb-test.sh DEB VERSION}
version=${2:?usage: deb-test.sh DEB VERSION}
if [[ ! -f "$deb" ]]; then
  echo "deb-test: no $deb (make dist makes it): skipped"
  exit 77
fi

scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}
ok() { echo "ok   $*"; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == velbo7t-check ]] || fail "package name: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "package version: $(field Version), not $version"
[[ "$(field Architecture)" == amd64 ]] || fail "architecture: $(field Architecture)"

root="$scratch/root"
dpkg -x "$deb" "$root" || { fail "dpkg -x $deb"; exit 1; }
check="$root/usr/bin/velbo7t-check"
sim="$root/usr/bin/velbo7t-sim"
man1="$root/usr/share/man/man1"
for f in "$check" "$sim" "$man1/velbo7t-check.1.gz" "$man1/velbo7t-sim.1.gz"; do
  [[ -f "$f" ]] || fail "not installed: ${f#"$root"}"
done
for f in copyright changelog.gz; do
  [[ -f "$root/usr/share/doc/velbo7t-check/$f" ]] || fail "not installed: /usr/share/doc/velbo7t-check/$f"
done
unexpected=$(cd "$root" && find . -type f |
  grep -v -E '^\./usr/(bin|share/man/man1)/|^\./usr/share/doc/velbo7t-check/(copyright|changelog\.gz)$')
[[ -z "$unexpected" ]] || fail "installs outside /usr/bin, the man pages and its doc folder: $unexpected"
zcat "$root/usr/share/doc/velbo7t-check/changelog.gz" | head -1 |
  grep -qF "velbo7t-check ($version) " || fail "changelog.gz does not start with version $version"

# Debian's own package checker: no error and no warning (its informational notes are allowed).
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (tools/install-deps.sh installs it)"
else
  findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
  if [[ -z "$findings" ]]; then
    ok "lintian: no error, no warning"
  else
    fail "lintian: $findings"
  fi
fi

out=$("$check" --version 2>&1)
rc=$?
if [[ $rc -eq 0 && "$out" == "velbo7t-check $version" ]]; then
  ok "velbo7t-check --version: $out"
else
  fail "velbo7t-check --version: exit $rc, '$out'"
fi

out=$("$check" --demo --encoding utf-8 2>&1)
rc=$?
if [[ $rc -eq 0 && "$out" == *"Номер ККМ 12345678"* && "$out" == *"Версия ККМ 3.02"* ]]; then
  ok "velbo7t-check --demo identifies the register"
else
  fail "velbo7t-check --demo: exit $rc, '$out'"
fi

# The installed tool against the installed virtual register.
exec {sim_out}< <(exec "$sim" --kkm 00777001)
sim_pid=$!
read -r -t 10 -u "$sim_out" pts || pts=
if [[ "$pts" == /dev/pts/* ]]; then
  out=$("$check" --json "$pts" 2>&1)
  rc=$?
  if [[ $rc -eq 0 && "$out" == *'"outcome":"identified"'* &&
    "$out" == *'"kkm_number":"00777001"'* ]]; then
    ok "velbo7t-check against velbo7t-sim on $pts"
  else
    fail "check against the sim: exit $rc, '$out'"
  fi
else
  fail "velbo7t-sim printed no terminal path: '$pts'"
fi

for page in velbo7t-check velbo7t-sim; do
  file="$man1/$page.1.gz"
  [[ -f "$file" ]] || continue
  # Bold and underline as overstrikes are taken out; the text is what a terminal shows.
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>"$scratch/man.err" | sed 's/.\x08//g')
  err=$(cat "$scratch/man.err")
  warnings=$(zcat "$file" | groff -ww -z -man 2>&1)
  widest=$(wc -L <<<"$text")
  # The tool's page says what a scan and the list do and what a scan leaves alone.
  facts=()
  [[ $page == velbo7t-check ]] && facts=("--scan" "--list" "WHAT A SCAN LEAVES ALONE" "/var/lock/LCK..")
  missing=
  for fact in "${facts[@]}"; do [[ "$text" == *"$fact"* ]] || missing+=" '$fact'"; done
  if [[ -z "$err" && -z "$warnings" && -z "$missing" && $widest -le 80 && "$text" == *"$version"* ]] &&
    grep -Eq "^ +$page +- " <<<"$text"; then
    ok "man $page: $(wc -l <<<"$text") lines, at most $widest columns, no warnings"
  else
    fail "man $page: man said '$err', groff -ww said '$warnings', widest line $widest, missing$missing"
  fi
done

echo "$failed failed"
[[ $failed -eq 0 ]]
