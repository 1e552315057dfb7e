#!/usr/bin/env bash
# Stage of the test run: the engine, CLI, shared-layer and language-server tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/. Any report ends the program that meets it, so
# the test that ran it fails, and with it this stage.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build=$repo/build-asan
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_WINDOW=OFF \
    -DTOLVANE_BUILD_TESTS=ON -DTOLVANE_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$jobs" --target engine_tests tolvane-cli present_tests lsp_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure
