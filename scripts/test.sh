#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test: the engine and window
# tests (CTest), the Windows build under Wine, and the benchmark once on a small tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build -DTOLVANE_BUILD_TESTS=ON -DTOLVANE_BUILD_WINDOW=ON
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
scripts/test-windows.sh
scripts/bench.sh --small
