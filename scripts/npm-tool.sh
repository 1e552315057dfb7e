#!/usr/bin/env bash
# Installs one of the npm tools the build and the tests use, from its committed lock
# (scripts/npm/NAME/package-lock.json), into a folder of build/: `npm ci`, so every package is
# the one the lock names, whatever the registry has published since, and --engine-strict, so a
# package that does not run on this Node.js stops the install instead of failing later. The locks
# are made on Debian 12's Node.js 18 (scripts/npm/README.md). Nothing is done when the folder
# already holds that lock.
#
#   scripts/npm-tool.sh NAME DIR    # then DIR/node_modules/.bin/… are the tool's commands
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
name=${1:?usage: npm-tool.sh NAME DIR}
dir=${2:?usage: npm-tool.sh NAME DIR}
source=$repo/scripts/npm/$name
[ -f "$source/package-lock.json" ] || { echo "npm-tool: no lock for $name in $source" >&2; exit 1; }

if cmp -s "$source/package-lock.json" "$dir/package-lock.json" && [ -d "$dir/node_modules" ]; then
    exit 0
fi
echo "installing $name from its lock into $dir"
rm -rf "$dir"
mkdir -p "$dir"
cp "$source/package.json" "$source/package-lock.json" "$dir/"
(cd "$dir" && npm ci --engine-strict --no-audit --no-fund --loglevel=error >/dev/null)
