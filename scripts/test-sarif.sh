#!/usr/bin/env bash
# Validates what `tolvane-cli check --sarif` prints, as a code host would take it: on the sample
# server, the test fixtures, a tree made here with every kind of finding (a GBK file name, a
# name that needs percent-encoding, a file read in part, a folder link), a log with no result
# and one checked against a baseline. Each log must pass the SARIF Multitool's `validate` with
# no error, and the SARIF 2.1.0 schema that the Multitool's package ships (Debian's
# python3-jsonschema).
#
#   scripts/test-sarif.sh [BUILD]   # BUILD: the build folder holding tolvane-cli (default: build)
#
# The Multitool (npm package @microsoft/sarif-multitool-linux, a self-contained program) is
# installed from the lock of scripts/npm/sarif-multitool into BUILD/sarif-tools/, never into the
# system; Node.js and npm (when no node and npm are there) and python3-jsonschema come from
# Debian (root or sudo). The logs and the Multitool's reports are left in BUILD/sarif-check/.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
cli=$build/tolvane-cli
tools=$build/sarif-tools
work=$build/sarif-check
# Debian's interpreter: the one python3-jsonschema is installed for, whatever else is on PATH.
python=/usr/bin/python3

say() { printf '== %s\n' "$*"; }
fail() { printf 'test-sarif: %s\n' "$*" >&2; exit 1; }

[ -x "$cli" ] || fail "no tolvane-cli in $build (build it first)"

# --- what it needs ------------------------------------------------------------------------------
wanted=(python3-jsonschema)
# Node.js may come from elsewhere than Debian (its own npm with it): only a missing one is added.
{ command -v node && command -v npm; } >/dev/null || wanted+=(nodejs npm)
[ -x "$python" ] || wanted+=(python3)
"$repo/scripts/apt-missing.sh" "${wanted[@]}"

"$repo/scripts/npm-tool.sh" sarif-multitool "$tools"
package=$tools/node_modules/@microsoft/sarif-multitool-linux
multitool=$package/Sarif.Multitool
schema=$package/sarif-2.1.0.json
[ -x "$multitool" ] || chmod u+x "$multitool"
[ -f "$schema" ] || fail "the Multitool's package has no sarif-2.1.0.json"

# --- the logs -----------------------------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work"

# A tree with every kind of finding. Scripts are GBK, as servers keep them.
tree=$work/every-kind
envir=$tree/Mir200/Envir
mkdir -p "$envir/Market_def" "$envir/QuestDiary" "$work/elsewhere"
gbk() { iconv -f UTF-8 -t GBK >"$1"; }
printf '[@main]\r\n#SAY\r\n领取 <领取/@prize>\r\n#ACT\r\nMOV P10 1\r\nMOV A<$STR(S$x)> 1\r\nGOTO @任务<$STR(N1)>\r\n#CALL [\\没有.txt] @x\r\n[@a]\r\n[@a]\r\n' |
    gbk "$envir/Market_def/0-全部-种类.txt"
printf '[@main]\r\n#ACT\r\nMOV P3 1\r\nMOV D1 P4\r\n[@lonely]\r\n' >"$envir/Market_def/1-a b%%#;x-y.txt"
printf '[@x]\r\n#ACT\r\nMOV P5 1\r\n\0rest' >"$envir/QuestDiary/nul.txt"
ln -s "$work/elsewhere" "$envir/QuestDiary/link"

# NAME STATUS ARGS...: check --sarif ARGS into NAME.sarif, with the exit status expected.
logs=()
sarif() {
    local name=$1 expected=$2 status=0
    shift 2
    "$cli" check --sarif "$@" >"$work/$name.sarif" 2>"$work/$name.err" || status=$?
    [ "$status" -eq "$expected" ] || fail "check --sarif $* ended with $status, not $expected: $(cat "$work/$name.err")"
    logs+=("$work/$name.sarif")
}
say "making SARIF logs with $cli"
sarif sample 3 "$repo/samples/Mirserver"
sarif gbk-server 3 "$repo/tests/fixtures/gbk-server"
sarif index-server 3 "$repo/tests/fixtures/index-server"
sarif every-kind 1 --engine classic "$tree"   # 1: a file is read only in part
sarif no-result 0 --only computed-label "$repo/samples/Mirserver"
"$cli" check --engine classic --write-baseline "$work/baseline.json" "$tree" >/dev/null 2>&1 || true
printf '[@main]\r\n#ACT\r\nMOV P3 1\r\nMOV D1 P4\r\nMOV P6 1\r\n[@lonely]\r\n' >"$envir/Market_def/1-a b%%#;x-y.txt"
sarif against-baseline 3 --engine classic --baseline "$work/baseline.json" "$tree"

# --- the SARIF Multitool ------------------------------------------------------------------------
say "SARIF Multitool $(node -p "require('$package/package.json').version"): validate"
for log in "${logs[@]}"; do
    "$multitool" validate "$log" --output "${log%.sarif}.validation.sarif" --log ForceOverwrite \
        >"${log%.sarif}.validation.txt" 2>&1 || fail "the Multitool failed on $log: $(cat "${log%.sarif}.validation.txt")"
done

# --- its reports and the schema -----------------------------------------------------------------
say "reading the Multitool's reports; the schema with Debian's python3-jsonschema"
"$python" - "$schema" "${logs[@]}" <<'EOF'
import json, sys
from importlib.metadata import version
import jsonschema

schema_file, logs = sys.argv[1], sys.argv[2:]
schema = json.load(open(schema_file, encoding="utf-8"))
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)
kinds = ["never-written", "never-read", "out-of-range", "computed-name", "duplicate-label", "missing-include",
         "unreadable", "missing-label", "unreached-label", "computed-label"]
failed = []
warnings = 0
for log in logs:
    name = log.rsplit("/", 1)[-1]
    data = json.load(open(log, encoding="utf-8"))
    # The Multitool's report: a result is an error only with level "error" (no level: a warning).
    report = json.load(open(log[: -len(".sarif")] + ".validation.sarif", encoding="utf-8-sig"))
    errors = []
    for run in report["runs"]:
        for r in run.get("results", []):
            level = r.get("level", "warning")
            text = r["ruleId"] + ": " + r["message"].get("text", str(r["message"].get("arguments", "")))
            if level == "error":
                errors.append(text)
            elif level == "warning":
                warnings += 1
                print(f"  {name}: Multitool warning {text[:160]}")
        # A file it skipped (too large, unreadable) is no pass.
        if not all(inv.get("executionSuccessful") for inv in run.get("invocations", [{}])):
            errors.append("the Multitool did not analyse the log")
        for inv in run.get("invocations", []):
            for n in inv.get("toolExecutionNotifications", []) + inv.get("toolConfigurationNotifications", []):
                if n.get("level", "warning") == "error":
                    errors.append("notification: " + n["message"]["text"])
    for e in validator.iter_errors(data):
        errors.append("schema: " + e.message + " at " + "/".join(map(str, e.absolute_path)))
    results = data["runs"][0]["results"]
    if name == "every-kind.sarif":
        missing = sorted(set(kinds) - {r["ruleId"] for r in results})
        if missing:
            errors.append("the tree made every kind but " + ", ".join(missing))
        if not any("region" not in r["locations"][0]["physicalLocation"] for r in results):
            errors.append("no result without a line (the folder link)")
    if name == "against-baseline.sarif":
        if [r["message"]["text"] for r in results] != ["P6 is written but never read."]:
            errors.append("expected the one new finding, got " + str([r["message"]["text"] for r in results]))
        if any(r.get("baselineState") != "new" for r in results):
            errors.append("a result against a baseline is not said to be new")
    if name == "no-result.sarif" and results:
        errors.append("expected no result")
    print(f"  {name}: {len(results)} results, {len(errors)} errors")
    for e in errors:
        print(f"    {e}")
    if errors:
        failed.append(name)
print(f"sarif: {len(logs)} logs, Multitool and schema (jsonschema {version('jsonschema')}): "
      f"{len(logs) - len(failed)} passed, {len(failed)} failed; {warnings} Multitool warnings")
sys.exit(1 if failed else 0)
EOF
say "SARIF: every log valid"
