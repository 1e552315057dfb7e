#!/usr/bin/env bash
# Packs the Windows programs for users: dist/tolvane-windows.zip holds tolvane.exe (the
# window), tolvane-cli.exe and the README. Both programs are linked statically and run alone.
#
#   scripts/dist-windows.sh       # takes the programs from build-win/ (built by test-windows.sh)
#
# Needs zip and the mingw-w64 binutils (to strip the debug information).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TOLVANE_WIN_BUILD:-$repo/build-win}
out=$repo/dist/tolvane-windows.zip

for exe in tolvane.exe tolvane-cli.exe; do
    [ -f "$build/$exe" ] || { echo "dist-windows: no $build/$exe (run scripts/test-windows.sh first)" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/tolvane"
for exe in tolvane.exe tolvane-cli.exe; do
    x86_64-w64-mingw32-strip -o "$stage/tolvane/$exe" "$build/$exe"
done
cp "$repo/README.md" "$stage/tolvane/README.md"

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && zip -q -X -r "$out" tolvane)
echo "$out"
