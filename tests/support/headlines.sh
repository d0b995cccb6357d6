# The shell tests' reading of the check's two headlines, from the one place that writes them for
# every test (Headlines.h beside this file): `headline kLinkFailedHeadline`. Sourced; fails, saying
# so, when the name is not there.
headline() {
  local text
  text=$(sed -n "s/^inline const std::string $1 = u8\"\(.*\)\";\$/\1/p" \
    "$(dirname "${BASH_SOURCE[0]}")/Headlines.h")
  if [ -z "$text" ]; then
    echo "headlines.sh: no $1 in Headlines.h" >&2
    return 1
  fi
  printf '%s\n' "$text"
}
