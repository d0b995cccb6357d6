#!/usr/bin/env bash
# tools/update-po.sh --check against copies of the sources: it passes on the sources as they are,
# and fails once a lower layer says a sentence the template lacks (one planted in a copy).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of what the check reads, in a repository of its own (it lists the sources through git).
copy() {
  local to=$1
  mkdir -p "$to"
  (cd "$root" && git ls-files -co --exclude-standard cli/src check/src device/src serial/src \
    net/src text po tools) | (cd "$root" && xargs cp --parents -t "$to")
  git -C "$to" init -q
}

status=0
copy "$work/as-is"
if ! out=$("$work/as-is/tools/update-po.sh" --check 2>&1); then
  echo "FAIL: the sources as they are do not pass:" >&2
  echo "$out" >&2
  status=1
fi

# Each plant is a line a lower layer could say to a person without marking it for the catalogue.
plants=(
  'Sentence Planted() { return Sentence("the planted sentence nobody translated"); }'
  'Sentence Planted() { return Sentence("the planted {1} sentence", {"x"}); }'
  'Sentence Planted() { return Sentence{"the planted sentence in braces"}; }'
  'Sentence Planted() { return Sentence::Counted("a planted byte", "planted bytes", 2, {}); }'
)
for i in "${!plants[@]}"; do
  dir="$work/planted-$i"
  copy "$dir"
  printf '#include "text/Sentence.h"\n%s\n' "${plants[$i]}" >"$dir/net/src/Planted.cpp"
  if out=$("$dir/tools/update-po.sh" --check 2>&1); then
    echo "FAIL: a planted sentence passed the check: ${plants[$i]}" >&2
    status=1
  elif ! grep -q "is not what the sources mark\|xgettext cannot see" <<<"$out"; then
    echo "FAIL: the check failed on a planted sentence for another reason:" >&2
    echo "$out" >&2
    status=1
  fi
done
exit $status
