#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the program: the tests need packages that only the test command installs.
cmake -S . -B build -DTOLVANE_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/tolvane
