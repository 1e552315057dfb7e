#!/usr/bin/env bash
# Packs the VS Code client (scripts/pack-vscode.sh) and runs its tests: the client's own logic
# with stand-ins for VS Code's modules, the manifest, what the package holds, and that every npm
# lock pins packages that run on Debian 12's Node.js.
set -euo pipefail
cd "$(dirname "$0")/.."
vsix=$(scripts/pack-vscode.sh | tail -n 1)
TOLVANE_VSIX=$vsix TOLVANE_NPM_TOOL=build/vscode/tools node --test \
    editors/vscode/test/client.test.js editors/vscode/test/vsix.test.js scripts/npm/engines.test.js
