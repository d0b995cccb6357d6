#!/usr/bin/env bash
# Builds the release into dist/:
#   Velbo7TInfo-<version>-win32.zip     the shipped 32-bit Velbo7TInfo.exe and velbo7t-check.exe
#                                       with README.txt, in a folder Velbo7TInfo-<version>/, and
#                                       zabbix/: the agent's keys and the server's template
#   velbo7t-check_<version>_amd64.deb   velbo7t-check and velbo7t-sim with their man pages (CPack)
# The version is the one the Linux build reads from the resources' version block.
#
# It packages the trees of the presets, the very trees whose programs `make test` tests: the zip
# takes the win-i686 tree's programs, which that tree's tests ran under Wine (a Release build);
# the package takes the release tree's (a Release build, as Debian ships programs, beside the
# Debug tree the Linux tests use), and tests/dist installs that package and runs what it holds.
# Neither tree is configured here in a way of its own: each is brought up to date by its preset.
#
# Usage: tools/make-dist.sh [--deb]     --deb: the Debian package alone (no Windows tree needed)
set -euo pipefail
deb_only=0
[[ "${1:-}" == "--deb" ]] && deb_only=1

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
release=$(tools/preset-dir.sh release)
win=$(tools/preset-dir.sh win-i686)
dist="$root/dist"

if ((!deb_only)); then
  if [[ ! -f "$win/CMakeCache.txt" ]]; then
    echo "make-dist: no win-i686 tree in $win: tools/build-windows.sh makes it" >&2
    exit 1
  fi
  echo "== The win-i686 tree, up to date"
  cmake --build --preset win-i686
fi
echo "== The release tree, up to date"
cmake --preset release
cmake --build --preset release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$release/CMakeCache.txt")
[[ -n "$version" ]] || { echo "make-dist: no project version in $release" >&2; exit 1; }

mkdir -p "$dist"
echo "== velbo7t-check_${version}_amd64.deb"
rm -f "$dist/velbo7t-check_${version}_amd64.deb"
(cd "$release" && cpack -G DEB)
if ((deb_only)); then
  ls -l "$dist/velbo7t-check_${version}_amd64.deb"
  exit 0
fi

echo "== Velbo7TInfo-${version}-win32.zip"
folder="Velbo7TInfo-$version"
stage=$(mktemp -d "$release/dist-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$folder"
# The very programs the tests ran (the release build links them without symbol tables).
install -m 0755 "$win/app/Velbo7TInfo.exe" "$win/cli/velbo7t-check.exe" "$stage/$folder/"
# README.txt is UTF-8 with a byte order mark and CR LF line ends: Notepad, from Windows XP on,
# shows it right whatever the system's code page is (a Windows-1251 file would come out as
# mojibake on a Windows set up for another language), and CR LF is what XP's Notepad needs.
{
  printf '\xef\xbb\xbf'
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/tools/dist/README.txt"
} >"$stage/$folder/README.txt"
chmod 0644 "$stage/$folder/README.txt"
# For Zabbix: the agent's keys for Windows, CR LF for Notepad as README.txt (the agent reads either),
# and the template to import into the server.
mkdir "$stage/$folder/zabbix"
sed -e 's/$/\r/' "$root/monitor/zabbix/velbo7t-check-windows.conf" >"$stage/$folder/zabbix/velbo7t-check.conf"
install -m 0644 "$root/monitor/zabbix/velbo7t-template.yaml" "$stage/$folder/zabbix/"
chmod 0644 "$stage/$folder/zabbix/velbo7t-check.conf"

# The same inputs give the same zip: entries sorted, one time stamp (the last commit's, unless
# SOURCE_DATE_EPOCH says otherwise), no extra attributes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
find "$stage/$folder" -exec touch -d "@$epoch" {} +
zip_file="$dist/Velbo7TInfo-${version}-win32.zip"
rm -f "$zip_file"
(cd "$stage" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -9 -q "$zip_file" -@)
ls -l "$zip_file" "$dist/velbo7t-check_${version}_amd64.deb"
