#!/usr/bin/env bash
# Times a whole variable scan (tolvane-cli vars --json) against a plain read of the same
# script files, warm cache, in one run: the same number of runs each, interleaved. Prints the
# ratio of the medians and the scan's peak memory. Then the same for the variable index
# (tolvane-cli index --json) against a plain read of the files it reads, when this build of
# tolvane-cli has the index verb. Last, the index on inputs that once took time growing with
# the square of their size, each at a size and at ten times it: the ratio of the times. And a
# re-index after one changed file against a full index of the tree.
#
#   scripts/bench.sh            about 20,000 files and 100 MB, 7 runs each
#   scripts/bench.sh --small    a few hundred files, 3 runs each (what CI runs)
set -euo pipefail
cd "$(dirname "$0")/.."

files=20000
runs=7
while [ $# -gt 0 ]; do
    case "$1" in
        --small) files=300; runs=3 ;;
        --runs) runs="$2"; shift ;;
        --files) files="$2"; shift ;;
        *) echo "usage: scripts/bench.sh [--small] [--runs N] [--files N]" >&2; exit 2 ;;
    esac
    shift
done

build=build
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tolvane-cli tolvane-gen-server tolvane-gen-scaling tolvane-plain-read \
    tolvane-measure tolvane-reindex-bench tolvane-lsp-bench >/dev/null

# A tree made by an older generator is made again.
tree="bench-data/files-$files/Mirserver"
stamp="bench-data/files-$files/generator"
# Its twin without the Lua scripts holds the same text scripts.
text_tree="bench-data/files-$files/text-only/Mirserver"
want="$(cat tools/gen_server.cpp tools/gen_lua.cpp tools/gen_common.h | sha1sum | cut -c1-40) seed 1"
if [ ! -f "$tree/Mir200/Envir/MapQuest_Def/QManage.txt" ] || [ ! -f "$text_tree/Mir200/Envir/MapQuest_Def/QManage.txt" ] ||
    [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    rm -rf "bench-data/files-$files"
    "$build/tolvane-gen-server" "$tree" --files "$files" --seed 1
    "$build/tolvane-gen-server" "$text_tree" --files "$files" --seed 1 --no-lua
    echo "$want" >"$stamp"
fi

scan=("$build/tolvane-cli" vars --json "$tree")
plain=("$build/tolvane-plain-read" "$tree")
echo "tree: $("${plain[@]}") in $tree"

# Warm the cache, and check that both work before timing them.
"${plain[@]}" >/dev/null
"${scan[@]}" >/dev/null

plain_ms=()
scan_ms=()
peak_kb=0
measure() {  # prints "<ms> <peak KiB>", fails unless the command exited 0
    local ms kb code
    read -r ms kb code < <("$build/tolvane-measure" "$@")
    if [ "$code" != 0 ]; then
        echo "bench: '$*' exited with $code" >&2
        exit 1
    fi
    echo "$ms $kb"
}
for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "${plain[@]}")
    plain_ms+=("$ms")
    read -r ms kb < <(measure "${scan[@]}")
    scan_ms+=("$ms")
    ((kb > peak_kb)) && peak_kb=$kb
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
p=$(median "${plain_ms[@]}")
s=$(median "${scan_ms[@]}")
awk -v p="$p" -v s="$s" -v kb="$peak_kb" -v n="$runs" 'BEGIN {
    printf "plain read: median %.1f ms over %d runs\n", p, n
    printf "variable scan: median %.1f ms over %d runs\n", s, n
    printf "ratio scan/plain: %.2f (goal: at most 2)\n", s / p
    printf "scan peak memory: %.1f MiB (goal: under 64)\n", kb / 1024
}'
if [ "$files" -lt 5000 ]; then
    echo "(a small tree: the fixed cost of sorting the names outweighs reading; the goals are for the full run)"
fi

# The variable index, when this tolvane-cli has it: without a DIR the verb is a usage error,
# and a build without it names it an unknown command.
usage=$("$build/tolvane-cli" index 2>&1 </dev/null || true)
if [[ "$usage" == *"unknown command"* ]]; then
    echo "index: skipped (this tolvane-cli has no index verb)"
    exit 0
fi
index=("$build/tolvane-cli" index --json "$tree")
plain_index=("$build/tolvane-plain-read" --index "$tree")
echo "index tree: $("${plain_index[@]}") (every script folder)"
"${plain_index[@]}" >/dev/null
code=0
"${index[@]}" >/dev/null || code=$?
if [ "$code" != 0 ]; then
    # 1: the index is incomplete, which on a generated tree is a fault (its missing #CALL target
    # is a finding, not a gap).
    echo "bench: '${index[*]}' exited with $code" >&2
    exit 1
fi

plain_ms=()
index_ms=()
peak_kb=0
for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "${plain_index[@]}")
    plain_ms+=("$ms")
    read -r ms kb < <(measure "${index[@]}")
    index_ms+=("$ms")
    ((kb > peak_kb)) && peak_kb=$kb
done
p=$(median "${plain_ms[@]}")
x=$(median "${index_ms[@]}")
awk -v p="$p" -v x="$x" -v kb="$peak_kb" -v n="$runs" 'BEGIN {
    printf "plain read of the index'"'"'s files: median %.1f ms over %d runs\n", p, n
    printf "index: median %.1f ms over %d runs\n", x, n
    printf "ratio index/plain: %.2f (goal: at most 2)\n", x / p
    printf "index peak memory: %.1f MiB (goal: under 128)\n", kb / 1024
}'
if [ "$files" -lt 5000 ]; then
    echo "(a small tree: the goals are for the full run)"
fi

# The Lua scripts: the index of the tree against the index of its twin without them, the same
# runs each, interleaved. What the Lua files add, per megabyte of them, against what the text
# files take per megabyte; and the peak memory per byte of the files read, with and without.
text_index=("$build/tolvane-cli" index --json "$text_tree")
read -r _ _ text_bytes _ < <("$build/tolvane-plain-read" --index "$text_tree")
read -r _ _ all_bytes _ < <("${plain_index[@]}")
"${text_index[@]}" >/dev/null
with_ms=()
without_ms=()
with_kb=0
without_kb=0
for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "${index[@]}")
    with_ms+=("$ms")
    ((kb > with_kb)) && with_kb=$kb
    read -r ms kb < <(measure "${text_index[@]}")
    without_ms+=("$ms")
    ((kb > without_kb)) && without_kb=$kb
done
awk -v w="$(median "${with_ms[@]}")" -v t="$(median "${without_ms[@]}")" -v ab="$all_bytes" -v tb="$text_bytes" \
    -v wk="$with_kb" -v tk="$without_kb" -v n="$runs" 'BEGIN {
    lb = ab - tb
    printf "Lua: %.1f MB of %.1f MB; index with them: median %.1f ms, without: %.1f ms over %d runs\n", lb / 1e6, ab / 1e6, w, t, n
    printf "Lua per MB against text per MB: %.2f (goal: at most 1)\n", ((w - t) / lb) / (t / tb)
    printf "peak memory per byte read, with Lua against without: %.2f (%.1f MiB, %.1f MiB; goal: at most 1.10)\n", (wk / ab) / (tk / tb), wk / 1024, tk / 1024
}'

# Finding the engine, which every index with the default engine does first: the whole verb,
# process start included, is an upper bound of what it adds to the index.
engine=("$build/tolvane-cli" engine --json "$tree")
"${engine[@]}" >/dev/null
engine_ms=()
for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "${engine[@]}")
    engine_ms+=("$ms")
done
awk -v e="$(median "${engine_ms[@]}")" -v x="$x" -v n="$runs" 'BEGIN {
    printf "engine detection (tolvane-cli engine, process start included): median %.1f ms over %d runs (goal: at most 20 ms), %.1f%% of the index\n", e, n, 100 * e / x
}'

# The label list: every label with the places that lead to it, from the same index.
labels=("$build/tolvane-cli" labels --json "$tree")
"${labels[@]}" >/dev/null
labels_ms=()
labels_kb=0
for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "${labels[@]}")
    labels_ms+=("$ms")
    ((kb > labels_kb)) && labels_kb=$kb
done
awk -v l="$(median "${labels_ms[@]}")" -v x="$x" -v kb="$labels_kb" -v n="$runs" 'BEGIN {
    printf "labels --json: median %.1f ms over %d runs (index --json: %.1f ms), peak memory %.1f MiB\n", l, n, x, kb / 1024
}'

# Scaling: each input at a base size and at ten times it, the same runs each, interleaved.
# Linear work gives a ratio near 10 (less where the fixed cost of starting counts); work that
# grows with the square of the size gives near 100.
scale=1
[ "$files" -lt 5000 ] && scale=10
echo "scaling (index at 10x the input, ratio of median times; goal: at most 10):"
for row in "chain 1000 files in a #CALL chain" "missing 2000 #CALLs to missing files" \
    "words 20000 distinct unknown command words" "engines 10000 profile sections" \
    "triggers 4000 files calling into the trigger file" "notes 10000 notes in tolvane-notes.txt"; do
    read -r kind base what <<<"$row"
    small=$((base / scale))
    big=$((small * 10))
    dir="$PWD/bench-data/scaling"
    "$build/tolvane-gen-scaling" "$kind" "$small" "$dir/$kind-1"
    "$build/tolvane-gen-scaling" "$kind" "$big" "$dir/$kind-10"
    one_ms=()
    ten_ms=()
    for ((i = 0; i < runs; i++)); do
        for size in 1 10; do
            read -r ms kb < <(measure env XDG_CONFIG_HOME="$dir/$kind-$size/cfg" \
                "$build/tolvane-cli" index --json "$dir/$kind-$size/Mirserver")
            if [ "$size" = 1 ]; then one_ms+=("$ms"); else ten_ms+=("$ms"); fi
        done
    done
    a=$(median "${one_ms[@]}")
    b=$(median "${ten_ms[@]}")
    awk -v a="$a" -v b="$b" -v n="$small" -v w="$what" 'BEGIN {
        printf "  %-45s %7.1f ms -> %8.1f ms at 10x: ratio %.1f\n", n " " w, a, b, b / a
    }'
    rm -rf "$dir/$kind-1" "$dir/$kind-10"
done

# A re-index after one file of the tree changes, against a full index, both in one process
# through the engine; it also checks that the re-index holds what the full index holds.
"$build/tolvane-reindex-bench" "$tree" --runs "$runs" --check
# And after the Lua name table changed: one of its entries names another variable.
"$build/tolvane-reindex-bench" "$tree" --runs "$runs" --check --change Mir200/Envir/Market_Def/VarCfg.lua '"U1"' '"U299"'

# The language server through its standard input and output, after its first index: requests
# on random names, references against rg, a change of one file until its diagnostics, and the
# server's memory over the changes.
if [ "$files" -ge 5000 ]; then lsp_requests=1000; lsp_changes=1000; else lsp_requests=100; lsp_changes=20; fi
"$build/tolvane-lsp-bench" "$build/tolvane-cli" "$tree" --requests "$lsp_requests" --changes "$lsp_changes"
