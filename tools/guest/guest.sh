#!/usr/bin/env bash
# The guest tier's one command: builds the test guest in OUT and boots it once; every guest case
# runs in that boot and OUT/results.json holds what each found (tests/guest reads it).
#   guest.sh OUT CHECK HELPER SIM
set -euo pipefail
out=$(realpath -m "$1") check=$2 helper=$3 sim=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
[[ -x $sim ]] || { echo "guest: missing: $sim" >&2; exit 1; }
[[ -x /usr/bin/python3 ]] || { echo "guest: missing: /usr/bin/python3" >&2; exit 1; }
"$here/build-guest.sh" "$out" "$check" "$helper"
exec /usr/bin/python3 "$here/host.py" "$out" "$sim"
