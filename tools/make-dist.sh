#!/usr/bin/env bash
# Builds the release into dist/:
#   Velbo7TInfo-<version>-win32.zip     the shipped 32-bit Velbo7TInfo.exe and velbo7t-check.exe
#                                       with README.txt, in a folder Velbo7TInfo-<version>/
#   velbo7t-check_<version>_amd64.deb   velbo7t-check and velbo7t-sim with their man pages (CPack)
# The version is the one the Linux build reads from the resources' version block.
#
# Usage: tools/make-dist.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux="$root/build/dist-linux"
win="$root/build/win-i686"
dist="$root/dist"

"$root/tools/build-windows.sh" i686
echo "== Linux release build in $linux"
cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF
cmake --build "$linux" -j2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$linux/CMakeCache.txt")
[[ -n "$version" ]] || { echo "make-dist: no project version in $linux" >&2; exit 1; }

mkdir -p "$dist"
echo "== velbo7t-check_${version}_amd64.deb"
rm -f "$dist/velbo7t-check_${version}_amd64.deb"
(cd "$linux" && cpack -G DEB)

echo "== Velbo7TInfo-${version}-win32.zip"
folder="Velbo7TInfo-$version"
stage=$(mktemp -d "$root/build/dist-stage.XXXXXX")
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

# The same inputs give the same zip: entries sorted, one time stamp (the last commit's, unless
# SOURCE_DATE_EPOCH says otherwise), no extra attributes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
find "$stage/$folder" -exec touch -d "@$epoch" {} +
zip_file="$dist/Velbo7TInfo-${version}-win32.zip"
rm -f "$zip_file"
(cd "$stage" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -9 -q "$zip_file" -@)
ls -l "$zip_file" "$dist/velbo7t-check_${version}_amd64.deb"
