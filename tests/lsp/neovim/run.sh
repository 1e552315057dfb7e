#!/usr/bin/env bash
# Runs Debian's Neovim headless against tolvane-cli lsp on the fixture server.
#   tests/lsp/neovim/run.sh path/to/tolvane-cli
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null || { echo "neovim is not installed (scripts/install-deps.sh --tests)" >&2; exit 1; }
export TOLVANE_CLI=$1
export TOLVANE_ROOT=$(cd "$here/../../fixtures/lsp-server" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# No user configuration, no shada, no swap files: nothing is written beside the fixture.
HOME=$home XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home XDG_STATE_HOME=$home LC_ALL=C.UTF-8 \
    timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $here/e2e.lua"
