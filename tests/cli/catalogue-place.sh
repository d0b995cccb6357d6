#!/usr/bin/env bash
# Which catalogue the program reads in Russian (LANG=ru_RU.UTF-8), by where it runs:
#   built     where it was built: the build tree's, so it speaks Russian
#   elsewhere the same program copied into a folder beside a folder `locale` holding a catalogue
#             of the same name: never that one (beside an installed program, in /usr/bin, `locale`
#             is the system's program)
#
# Usage: catalogue-place.sh CHECK PROGRAM BUILD_CATALOGUES     Exit 0 passed, 1 failed.
set -uo pipefail

what=${1:?usage: catalogue-place.sh CHECK PROGRAM BUILD_CATALOGUES}
program=${2:?usage}
catalogues=${3:?usage}
mo=ru/LC_MESSAGES/velbo7t-check.mo
failed=0
fail() {
  echo "catalogue-place $what: $*"
  failed=1
}

[[ -x "$program" && -f "$catalogues/$mo" ]] || {
  echo "catalogue-place: no $program or $catalogues/$mo: build the tree first"
  exit 1
}
# What --bogus is told, in the build tree's catalogue's Russian (the part before the option).
english="unknown option '{1}'"
russian=$(msgunfmt --no-wrap "$catalogues/$mo" | awk -v id="msgid \"$english\"" \
  '$0 == id { getline; sub(/^msgstr "/, ""); sub(/\{1\}.*/, ""); print }')
[[ -n "$russian" && "$russian" != unknown* ]] || fail "the build tree's catalogue has no Russian for $english"

case "$what" in
  built)
    out=$(env -i LANG=ru_RU.UTF-8 "$program" --bogus 2>&1)
    [[ "$out" == *"$russian"* ]] || fail "'$russian' not in: $out"
    ;;
  elsewhere)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cp "$program" "$scratch/"
    mkdir -p "$scratch/locale/ru/LC_MESSAGES"
    printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgid "%s"\nmsgstr "DECOY {1}"\n' "$english" |
      msgfmt -o "$scratch/locale/$mo" -
    out=$(env -i LANG=ru_RU.UTF-8 "$scratch/$(basename "$program")" --bogus 2>&1)
    [[ "$out" != *DECOY* ]] || fail "the program read the catalogue beside it: $out"
    [[ "$out" == *"unknown option"* || "$out" == *"$russian"* ]] || fail "no usage error: $out"
    ;;
  *)
    echo "catalogue-place: unknown check $what" >&2
    exit 2
    ;;
esac
((failed)) && exit 1
echo "catalogue-place $what: as it should be"
