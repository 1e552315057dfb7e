#!/usr/bin/env bash
# Writers and readers of the team's notes at once, each its own process: every run succeeds,
# every reservation gets a number of its own, and no line is lost, not even one that an editor
# appends to the file meanwhile (it takes no lock).
#
#     tests/notes/concurrent.sh [--editor] [--wine] CLI [ARG...]
#
# --wine: CLI is a Windows program run by Wine (`--wine wine tolvane-cli.exe`); the server
# folder is handed to it as Wine names it (Z:\...).
set -euo pipefail
editor=0 wine=0
while [[ ${1:-} == --* ]]; do
    case $1 in
        --editor) editor=1 ;;
        --wine) wine=1 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
cli=("$@")
[[ ${#cli[@]} -gt 0 ]] || { echo "usage: $0 [--editor] [--wine] CLI [ARG...]" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
server=$tmp/Mirserver
mkdir -p "$server/Mir200/Envir/QuestDiary"
printf '[@main]\r\n#ACT\r\nMOV P0 1\r\nMOV P2 1\r\n' >"$server/Mir200/Envir/QuestDiary/a.txt"
printf '; \xe5\xa4\x87\xe6\xb3\xa8\r\nP1 = \xe5\xb7\xb2\xe6\x9c\x89\r\n' >"$server/tolvane-notes.txt"
dir=$server
[[ $wine == 1 ]] && dir="Z:${server//\//\\}"

writers=10 readers=10 edits=40
pids=()
for i in $(seq "$writers"); do
    "${cli[@]}" reserve P "writer $i" --engine gom "$dir" >"$tmp/w$i.out" 2>"$tmp/w$i.err" &
    pids+=($!)
done
for i in $(seq "$readers"); do
    { "${cli[@]}" free P --count 3 "$dir" && "${cli[@]}" where P1 P0 "$dir"; } >"$tmp/r$i.out" 2>"$tmp/r$i.err" &
    pids+=($!)
done
if [[ $editor == 1 ]]; then
    # An editor's save: the line written into the file as it is, in place.
    for i in $(seq "$edits"); do
        printf 'HUMAN \xe7\xbc\x96\xe8\xbe\x91%d = editor\r\n' "$i" >>"$server/tolvane-notes.txt"
        sleep 0.02
    done &
    pids+=($!)
fi
for p in "${pids[@]}"; do wait "$p" || true; done

passed=0 failed=0
check() {  # WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
notes=$(cat "$server/tolvane-notes.txt")
numbers=()
for i in $(seq "$writers"); do
    out=$(tr -d '\r' <"$tmp/w$i.out")
    check "writer $i printed a number ($(cat "$tmp/w$i.err"))" grep -qx 'P[0-9]*' <<<"$out"
    numbers+=("$out")
    check "writer $i's note is kept as $out" grep -q "^$out = writer $i"$'\r'"\$" <<<"$notes"
done
check "every writer got its own number (${numbers[*]})" \
    [ "$(printf '%s\n' "${numbers[@]}" | sort -u | grep -c .)" -eq "$writers" ]
check "no writer took a used or noted number (${numbers[*]})" \
    bash -c '! printf "%s\n" "$@" | grep -qx "P[012]"' _ "${numbers[@]}"
for i in $(seq "$readers"); do
    check "reader $i did not fail ($(cat "$tmp/r$i.err"))" grep -q '^P1: not used; reserved' "$tmp/r$i.out"
done
check "the first note is kept" grep -q "^P1 = " <<<"$notes"
if [[ $editor == 1 ]]; then
    for i in $(seq "$edits"); do
        check "the editor's line $i is kept" grep -q "^HUMAN .*$i = editor" <<<"$notes"
    done
fi
check "no lock or temporary file is left" \
    bash -c '[ -z "$(find "$1" -maxdepth 1 -name "*tolvane-notes.txt?*")" ]' _ "$server"
echo "notes: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
