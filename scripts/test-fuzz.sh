#!/usr/bin/env bash
# Stage of the test run: builds the libFuzzer targets of tests/fuzz with clang into
# build-fuzz/ (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs each a fixed
# number of inputs from a fixed seed, starting from its checked-in corpus and dictionary,
# copied to a temporary folder: libFuzzer adds what it finds there, and the checkout stays
# clean. A failing input is kept in build-fuzz/failures/.
#
#   scripts/test-fuzz.sh            the runs the test command makes
#   FUZZ_RUNS=1000000 scripts/test-fuzz.sh
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build=$repo/build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
runs=${FUZZ_RUNS:-}

command -v clang++ >/dev/null || { echo "test-fuzz: clang++ is missing (scripts/install-deps.sh --tests)" >&2; exit 1; }

# name, dictionary, runs: about ten seconds each on one core (the language server, which
# makes a server and indexes its tree for every input, about twenty).
targets=(
    "line_rules scripts.dict 200000"
    "file_scan scripts.dict 40000"
    "gbk_decoding names.dict 100000"
    "collation_key names.dict 60000"
    "index_scan index.dict 40000"
    "lua_read lua.dict 200000"
    "notes notes.dict 60000"
    "pe_version pe.dict 60000"
    "lsp_messages lsp.dict 3000"
)

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTOLVANE_BUILD_WINDOW=OFF -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_FUZZ=ON \
    -DTOLVANE_SANITIZE=address,undefined >/dev/null
names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%% *}"); done
cmake --build "$build" -j"$jobs" --target "${names[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The file scan writes its input to a file for every run: in memory where there is room.
scratch=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
failed=0
for t in "${targets[@]}"; do
    read -r name dict n <<<"$t"
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    cp "$repo/tests/fuzz/corpus/$name/"* "$work/$name/corpus/"
    cp "$repo/tests/fuzz/$dict" "$work/$name/$dict"
    echo "== fuzz_$name: ${runs:-$n} runs"
    start=$(date +%s)
    if ! (cd "$work/$name" && TMPDIR="${scratch:-$work/$name}" "$build/fuzz_$name" -runs="${runs:-$n}" -seed=1 \
            -max_len=4096 -dict="$dict" -artifact_prefix=artifacts/ -print_final_stats=0 corpus \
            >log 2>&1); then
        failed=1
        mkdir -p "$build/failures"
        cp -r "$work/$name/artifacts/." "$build/failures/"
        tail -n 40 "$work/$name/log"
        echo "fuzz_$name failed; its input is in build-fuzz/failures/" >&2
    else
        echo "   passed in $(($(date +%s) - start)) s"
    fi
done
exit $failed
