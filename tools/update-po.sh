#!/usr/bin/env bash
# velbo7t-check's message catalogues (po/): the sentences marked in cli/src (tr, trn, N_), and
# those the lower layers make for the command line to say (text/Sentence.h: a Sentence's pattern,
# Sentence::Counted's forms, N_ where a pattern stands in a table), are
# extracted into the template po/velbo7t-check.pot and merged into every po/LANG.po, whose new
# entries a translator then fills in (any PO editor, or by hand).
#
#   tools/update-po.sh           extract and merge; then lists what each language lacks
#   tools/update-po.sh --check   change nothing; exit 1, saying why, when the template is not the
#                                sources' or a catalogue lacks a translation, holds a fuzzy or an
#                                obsolete entry, or does not pass msgfmt --check (a CTest test)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
check=0
[[ "${1:-}" == "--check" ]] && check=1
template=po/velbo7t-check.pot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The template, without the date it was made on (so that an unchanged one stays unchanged).
git ls-files -co --exclude-standard 'cli/src/*.cpp' 'cli/src/*.h' 'check/src/*.cpp' \
  'device/src/*.cpp' 'serial/src/*.cpp' 'net/src/*.cpp' 'text/include/text/*.h' | LC_ALL=C sort >"$work/sources"
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr --keyword=trn:1,2 \
  --keyword=N_ --keyword=Sentence --keyword=Counted:1,2 --add-comments=TRANSLATORS: --add-location=file --sort-by-file \
  --package-name=velbo7t-check --msgid-bugs-address=maintainers@users.noreply.c-seed-e59125df.example --files-from="$work/sources" \
  -o "$work/template.pot"
sed -i '/^"POT-Creation-Date: /d' "$work/template.pot"

status=0
fail() {
  echo "update-po: $*" >&2
  status=1
}

# xgettext sees a Sentence's pattern only in a call: one made with braces from a literal would
# reach a person untranslated.
if grep -nE 'Sentence[[:space:]]*\{[[:space:]]*"' $(cat "$work/sources") >&2; then
  fail "a Sentence made with braces from a literal, which xgettext cannot see: write Sentence(...)"
fi

if ((check)); then
  if ! cmp -s "$work/template.pot" "$template"; then
    fail "$template is not what the sources mark: run tools/update-po.sh"
  fi
else
  cp "$work/template.pot" "$template"
fi

for po in po/*.po; do
  merged="$work/$(basename "$po")"
  msgmerge --quiet --no-fuzzy-matching --add-location=file --sort-by-file -o "$merged" "$po" \
    "$work/template.pot"
  ((check)) || msgattrib --no-obsolete -o "$po" "$merged"
  # Fuzzy and obsolete entries of the catalogue itself, and what it lacks against the sources.
  fuzzy=$(grep -c '^#,.*\bfuzzy\b' "$po" || true)
  obsolete=$(grep -c '^#~ msgid ' "$po" || true)
  [[ $fuzzy -eq 0 ]] || fail "$po: $fuzzy fuzzy entries"
  [[ $obsolete -eq 0 ]] || fail "$po: $obsolete obsolete entries"
  msgattrib --untranslated --no-obsolete -o "$work/missing.po" "$merged"
  missing=0
  [[ ! -f "$work/missing.po" ]] || missing=$(grep -c "^msgid " "$work/missing.po" || true)
  if [[ $missing -gt 1 ]]; then  # the header is always there
    fail "$po: no translation for $((missing - 1)) sentences:"
    cat "$work/missing.po" >&2
  fi
  msgfmt --check --check-format -o /dev/null "$po" || fail "$po: msgfmt --check complains"
done
exit $status
