#!/usr/bin/env bash
# The man pages' catalogues (po/man/): po4a (po/man/po4a.cfg) extracts the paragraphs of the
# English page cli/man/velbo7t-check.1 into the template po/man/velbo7t-check.pot and merges them
# into every po/man/LANG.po: a new paragraph comes in untranslated, a changed one fuzzy, with the
# old translation to start from. The translated pages themselves are made by the build
# (cmake/Packaging.cmake).
#
#   tools/update-man-po.sh           extract and merge; then says what each language lacks
#   tools/update-man-po.sh --check   change nothing; exit 1, saying why, when the template is not the
#                                    English page's or a catalogue has an untranslated, fuzzy or
#                                    obsolete entry, or does not pass msgfmt --check (a CTest test)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
check=0
[[ "${1:-}" == "--check" ]] && check=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# po4a updates the files in place: it works on a copy, which is copied back unless checking. The
# dates it writes are left out, so that an unchanged page leaves the catalogues unchanged.
mkdir -p "$work/po" "$work/cli"
cp -r po/man "$work/po/"
cp -r cli/man "$work/cli/"
po4a --no-translations --srcdir "$work" --destdir "$work" \
  "$work/po/man/po4a.cfg" >/dev/null
sed -i '/^"POT-Creation-Date: /d' "$work"/po/man/*.pot "$work"/po/man/*.po

status=0
fail() {
  echo "update-man-po: $*" >&2
  status=1
}

for file in "$work"/po/man/*.pot "$work"/po/man/*.po; do
  name=po/man/$(basename "$file")
  if ((check)); then
    cmp -s "$file" "$name" || fail "$name is not what the English page gives: run tools/update-man-po.sh"
  else
    cp "$file" "$name"
  fi
done

for po in "$work"/po/man/*.po; do
  name=po/man/$(basename "$po")
  # msgfmt counts what a page in that language would lack: "N translated messages, M fuzzy
  # translations, K untranslated messages."
  if ! statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1); then
    fail "$name: msgfmt --check complains: $statistics"
    continue
  fi
  obsolete=$(grep -c '^#~ msgid ' "$po" || true)
  if [[ "$statistics" == *fuzzy* || "$statistics" == *untranslated* || $obsolete -gt 0 ]]; then
    fail "$name: ${statistics%.}, $obsolete obsolete; what it lacks:"
    msgattrib --only-fuzzy --no-obsolete "$po" >&2 || true
    msgattrib --untranslated --no-obsolete "$po" >&2 || true
  fi
done
exit $status
