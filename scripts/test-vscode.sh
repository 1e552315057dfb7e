#!/usr/bin/env bash
# Packs the VS Code client (scripts/pack-vscode.sh) and runs its tests: the client's own logic
# with stand-ins for VS Code's modules, the manifest, and what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
vsix=$(scripts/pack-vscode.sh | tail -n 1)
TOLVANE_VSIX=$vsix node --test editors/vscode/test/client.test.js editors/vscode/test/vsix.test.js
