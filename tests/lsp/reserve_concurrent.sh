#!/usr/bin/env bash
# Two language servers on one server folder carry out 申请编号 at the same moment: each gets a
# number of its own, and both are noted.
#   tests/lsp/reserve_concurrent.sh path/to/tolvane-cli
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/../fixtures/lsp-server" "$work/server"
uri="file://$work/server"
script="$uri/Mir200/Envir/QuestDiary/reward.txt"

frame() { printf 'Content-Length: %d\r\n\r\n%s' "$(printf '%s' "$1" | wc -c)" "$1"; }
session() {  # the messages of one client, reserving with purpose $1
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"'"$uri"'","capabilities":{}}}'
    frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{"command":"tolvane.reserve","arguments":[{"uri":"'"$script"'","position":{"line":3,"character":5},"purpose":"'"$1"'"}]}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
}
session first >"$work/in1"
session second >"$work/in2"
"$cli" lsp <"$work/in1" >"$work/out1" 2>"$work/err1" &
"$cli" lsp <"$work/in2" >"$work/out2" 2>"$work/err2" &
wait
a=$(grep -ao '"id":2,"jsonrpc":"2.0","result":"P[0-9]*"\|"id":2,"result":"P[0-9]*"\|"result":"P[0-9]*","id":2' "$work/out1" | grep -o 'P[0-9]*' || true)
b=$(grep -ao '"id":2,"jsonrpc":"2.0","result":"P[0-9]*"\|"id":2,"result":"P[0-9]*"\|"result":"P[0-9]*","id":2' "$work/out2" | grep -o 'P[0-9]*' || true)
notes=$(cat "$work/server/tolvane-notes.txt")
if [ -z "$a" ] || [ -z "$b" ] || [ "$a" = "$b" ]; then
    echo "reserve_concurrent: the two servers got '$a' and '$b'" >&2
    cat "$work/err1" "$work/err2" >&2
    exit 1
fi
grep -q "^$a = first" <<<"$notes" && grep -q "^$b = second" <<<"$notes" || { echo "reserve_concurrent: notes: $notes" >&2; exit 1; }
echo "two servers reserved $a and $b"
