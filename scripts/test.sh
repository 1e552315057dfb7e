#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test: the engine and window
# tests (CTest), check --sarif validated by the SARIF Multitool and the schema, the engine and
# CLI tests again under AddressSanitizer and UBSan (build-asan/), the fuzz targets for a fixed
# number of runs (build-fuzz/), the Windows build under Wine, the VS Code client packed and
# tested, the packed extension in a real VS Code (code-server in Chromium), and the benchmark
# once on a small tree.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage() { printf '\n==== %s (at %d s)\n' "$*" $((SECONDS - started)); }
scripts/install-deps.sh --tests
cmake -S . -B build -DTOLVANE_BUILD_TESTS=ON -DTOLVANE_BUILD_WINDOW=ON
cmake --build build -j"$(nproc)"
stage "engine and window tests"
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300)
stage "SARIF validation"
scripts/test-sarif.sh build
stage "sanitizers"
scripts/test-sanitizers.sh
stage "fuzzing"
scripts/test-fuzz.sh
stage "Windows build under Wine"
scripts/test-windows.sh
stage "VS Code client"
scripts/test-vscode.sh
stage "the extension in a real VS Code (code-server in Chromium)"
scripts/test-vscode-browser.sh
stage "benchmark"
scripts/bench.sh --small
stage "all passed"
