#!/usr/bin/env bash
# Packs dist/tolvane-vscode.vsix: the VS Code client (editors/vscode) with its library and both
# language servers inside, build/tolvane-cli for Linux and build-win/tolvane-cli.exe for
# Windows (stripped); the client picks the one of its platform when it starts. @vscode/vsce
# 2.x (at the versions of scripts/npm/vsce/package-lock.json) and the client's library (at those
# of editors/vscode/package-lock.json) come from the npm registry into build/vscode/, never into
# the system.
#
#   scripts/pack-vscode.sh      # after the Linux and Windows builds (scripts/test.sh makes both)
#
# Needs Node.js and npm, binutils and the mingw-w64 binutils (to strip).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${TOLVANE_LINUX_CLI:-$repo/build/tolvane-cli}
windows=${TOLVANE_WIN_CLI:-$repo/build-win/tolvane-cli.exe}
out=$repo/dist/tolvane-vscode.vsix
work=$repo/build/vscode

for program in "$linux" "$windows"; do
    [ -f "$program" ] || { echo "pack-vscode: no $program (build it first: scripts/test.sh)" >&2; exit 1; }
done

tools=$work/tools
"$repo/scripts/npm-tool.sh" vsce "$tools"

stage=$work/stage
rm -rf "$stage"
mkdir -p "$stage/server/linux-x64" "$stage/server/win32-x64"
(cd "$repo/editors/vscode" && cp -r package.json package-lock.json extension.js lib language-configuration.json \
    README.md .vscodeignore "$stage/")
# The version is the program's.
version=$(sed -n 's/^project(Tolvane VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
node -e '
    const fs = require("fs");
    const file = process.argv[1];
    const manifest = JSON.parse(fs.readFileSync(file, "utf8"));
    manifest.version = process.argv[2];
    fs.writeFileSync(file, JSON.stringify(manifest, null, 2) + "\n");
' "$stage/package.json" "$version"
(cd "$stage" && npm ci --omit=dev --engine-strict --no-audit --no-fund --loglevel=error)
strip -o "$stage/server/linux-x64/tolvane-cli" "$linux"
chmod 755 "$stage/server/linux-x64/tolvane-cli"
x86_64-w64-mingw32-strip -o "$stage/server/win32-x64/tolvane-cli.exe" "$windows"

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && "$tools/node_modules/.bin/vsce" package --out "$out" --skip-license --allow-missing-repository >/dev/null)
echo "$out"
