# What deb-test.sh and zip-test.sh share, sourced by both: each check notes its problems, and the
# script ends with one verdict line (and the problems under it) and its exit status.

set -uo pipefail

problems=()
problem() { problems+=("$*"); }

# True when the release file is there; otherwise notes that it is missing (a failure, not a skip).
release_file() {
  [[ -f "$1" ]] && return 0
  problem "no $1 to test: make dist makes it (make test makes it before these tests)"
  return 1
}

# Ends the script `name` after its check `what`: 0 with no problem noted, 1 otherwise.
verdict() {
  local name=$1 what=$2
  if [[ ${#problems[@]} -gt 0 ]]; then
    echo "$name $what: FAILED"
    printf '  %s\n' "${problems[@]}"
    exit 1
  fi
  echo "$name $what: as it should be"
  exit 0
}

# An unknown check: a wrong call, not a failed check.
unknown_check() {
  echo "$1: unknown check $2" >&2
  exit 2
}
