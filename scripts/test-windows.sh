#!/usr/bin/env bash
# Second stage of the test run: cross-builds the engine, tolvane-cli.exe, tolvane.exe and the
# tests for 64-bit Windows into build-win/, runs the tests under Wine, runs tolvane-cli.exe on a
# server tree with GBK names and compares its columns with the Linux build's, drives the window
# tolvane.exe on a virtual display (Xvfb), and packs dist/tolvane-windows.zip. A check baseline
# written by either build is accepted by the other, and their SARIF results are the same.
#
#   scripts/test-windows.sh              # the Linux build's CLI is taken from build/
#   TOLVANE_LINUX_CLI=path/to/tolvane-cli scripts/test-windows.sh
#
# Installs what it lacks with apt-get and generates the zh_CN.UTF-8 locale (root or sudo).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build=$repo/build-win
linux_cli=${TOLVANE_LINUX_CLI:-$repo/build/tolvane-cli}
fixture=$repo/tests/fixtures/gbk-server
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf '== %s\n' "$*"; }
fail() { printf 'test-windows: %s\n' "$*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null; then sudo "$@"
    else fail "need root (or sudo) for: $*"
    fi
}

# --- what the cross build and Wine need -------------------------------------------------------
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v cmake >/dev/null || missing+=(cmake)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v wine >/dev/null || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing+=(wine64)
command -v locale-gen >/dev/null || missing+=(locales)
command -v jq >/dev/null || missing+=(jq)
command -v xvfb-run >/dev/null || missing+=(xvfb)
command -v xauth >/dev/null || missing+=(xauth)
command -v zip >/dev/null || missing+=(zip)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale: zh_CN.UTF-8 gives 936 (GBK).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
    say "generating the zh_CN.UTF-8 locale"
    if grep -q '^# *zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        as_root sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    else
        echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    fi
    as_root locale-gen >/dev/null
    locale -a | grep -qix 'zh_CN\.utf-\?8' || fail "the zh_CN.UTF-8 locale could not be generated"
fi

[ -x "$linux_cli" ] || fail "no Linux build of tolvane-cli at $linux_cli (build it first, or set TOLVANE_LINUX_CLI)"

# --- cross build ------------------------------------------------------------------------------
say "building build-win/"
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
    -DTOLVANE_BUILD_WINDOW=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

# --- Wine -------------------------------------------------------------------------------------
# A prefix of its own (never ~/.wine, which the Linux build reads for its drive links).
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installers
export LC_ALL=zh_CN.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# One server for the whole run. Wine's background services start here, with their output
# going nowhere: started by a test instead, they would inherit ctest's pipes and hold them.
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
say "starting the Wine prefix"
wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

say "running the engine tests under Wine"
# Now and then a test program under Wine ends at start-up, before it runs a test, with no output
# (seen once in about ten runs, on tests that pass alone and in every other run): such a test
# gets one more try. A test that fails twice fails the stage.
ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure --repeat until-pass:2

say "writers and readers of the notes at once, under Wine"
"$repo/tests/notes/concurrent.sh" --wine wine "$build/tolvane-cli.exe" || fail "the notes failed under concurrent use"

# --- the same names on both builds ------------------------------------------------------------
say "comparing tolvane-cli.exe with the Linux build on tests/fixtures/gbk-server"
out=$build/gbk-compare
mkdir -p "$out"
# Under Wine the host's root is drive Z:; the UTF-8 file names appear there in code page 936.
win_fixture="Z:${fixture//\//\\}"
"$linux_cli" vars --json "$fixture" >"$out/linux-vars.json" || fail "Linux tolvane-cli vars failed"
wine "$build/tolvane-cli.exe" vars --json "$win_fixture" >"$out/win-vars.json" ||
    fail "tolvane-cli.exe vars failed"
"$linux_cli" triggers --json "$fixture" >"$out/linux-triggers.json" || fail "Linux tolvane-cli triggers failed"
wine "$build/tolvane-cli.exe" triggers --json "$win_fixture" >"$out/win-triggers.json" ||
    fail "tolvane-cli.exe triggers failed"

# Each list as a set: the order is the collation's, which differs by platform.
as_sets='{names: (.names | sort), columns: [.columns[] | {header, names: (.names | sort)}]}'
for side in linux win; do
    jq -S "$as_sets" "$out/$side-vars.json" >"$out/$side-vars.sets"
    jq -S '.lines | sort' "$out/$side-triggers.json" >"$out/$side-triggers.sets"
done
[ "$(jq '[.columns[].names[]] | length' "$out/linux-vars.sets")" -gt 10 ] ||
    fail "the fixture gave too few names: $out/linux-vars.json"
diff -u "$out/linux-vars.sets" "$out/win-vars.sets" || fail "the columns differ (see $out)"
diff -u "$out/linux-triggers.sets" "$out/win-triggers.sets" || fail "the trigger lines differ (see $out)"

# --- one baseline for both builds ---------------------------------------------------------------
# A team writes its baseline on one system and its CI checks on the other: each build accepts
# the other's, the two files are byte for byte the same, and so are the SARIF results.
say "one check baseline for tolvane-cli.exe and the Linux build on tests/fixtures/gbk-server"
win_out="Z:${out//\//\\}"
"$linux_cli" check --write-baseline "$out/linux-baseline.json" "$fixture" >/dev/null ||
    fail "Linux tolvane-cli check --write-baseline failed"
wine "$build/tolvane-cli.exe" check --baseline "$win_out\\linux-baseline.json" "$win_fixture" >"$out/win-gated.txt" ||
    fail "tolvane-cli.exe does not accept the Linux build's baseline: $(cat "$out/win-gated.txt")"
wine "$build/tolvane-cli.exe" check --write-baseline "$win_out\\win-baseline.json" "$win_fixture" >/dev/null ||
    fail "tolvane-cli.exe check --write-baseline failed"
"$linux_cli" check --baseline "$out/win-baseline.json" "$fixture" >"$out/linux-gated.txt" ||
    fail "the Linux build does not accept tolvane-cli.exe's baseline: $(cat "$out/linux-gated.txt")"
cmp "$out/linux-baseline.json" "$out/win-baseline.json" || fail "the two baselines differ (see $out)"
[ "$(jq '.findings | length' "$out/linux-baseline.json")" -gt 5 ] ||
    fail "the fixture gave too few findings: $out/linux-baseline.json"
# The results of SARIF, without the server folder's own URI, which is the system's.
status=0
"$linux_cli" check --sarif "$fixture" >"$out/linux.sarif" || status=$?
[ "$status" -eq 3 ] || fail "Linux tolvane-cli check --sarif ended with $status, not 3"
status=0
wine "$build/tolvane-cli.exe" check --sarif "$win_fixture" >"$out/win.sarif" || status=$?
[ "$status" -eq 3 ] || fail "tolvane-cli.exe check --sarif ended with $status, not 3"
for side in linux win; do
    jq -S '[.runs[0].results[] | {ruleId, level, partialFingerprints, place: .locations[0].physicalLocation}]' \
        "$out/$side.sarif" >"$out/$side.sarif-results"
done
diff -u "$out/linux.sarif-results" "$out/win.sarif-results" || fail "the SARIF results differ (see $out)"
# A finding the baseline does not hold fails tolvane-cli.exe's check with 3, and is named.
rm -rf "$out/gbk-server-changed"
cp -r "$fixture" "$out/gbk-server-changed"
printf '\r\n[@added]\r\n#ACT\r\nMOV P77 1\r\n' >>"$out/gbk-server-changed/Mir200/Envir/QuestDiary/沙巴克/城门/守卫.txt"
status=0
wine "$build/tolvane-cli.exe" check --baseline "$win_out\\linux-baseline.json" "$win_out\\gbk-server-changed" \
    >"$out/win-new.txt" || status=$?
[ "$status" -eq 3 ] || fail "tolvane-cli.exe check --baseline on a new finding ended with $status, not 3"
grep -q 'never-read: P77 is written but never read' "$out/win-new.txt" || fail "the new finding is not named: $(cat "$out/win-new.txt")"
grep -q '^baseline: 1 new, ' "$out/win-new.txt" || fail "no count of the new finding: $(cat "$out/win-new.txt")"

# --- the window ---------------------------------------------------------------------------------
# tolvane.exe runs on a virtual display with a wineserver of its own, started with the display
# set. D: holds a copy of the fixture as D:\Mirserver, and a folder whose name code page 936
# cannot spell. The test program drives the window from another process and compares every cell
# with what the engine finds.
say "driving tolvane.exe under Wine on a virtual display"
gui=$build/gui-test
rm -rf "$gui"
mkdir -p "$gui/d" "$gui/d/ก"
cp -r "$fixture" "$gui/d/Mirserver"
ln -sfn "$gui/d" "$WINEPREFIX/dosdevices/d:"
rm -f "$WINEPREFIX/drive_c/Varr.txt"
wineserver -k 2>/dev/null || true
wineserver -w
run_window_test() {  # ARGS... for the test program; its report goes to $gui/report.txt
    # Wine's services keep the output they were started with open: the report goes to a file.
    timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        bash -c 'wineserver -p && wine "$@"; status=$?; wineserver -k; exit $status' \
        run-window-test "$build/tolvane-window-test.exe" "Z:${build//\//\\}\\tolvane.exe" "$@" \
        >"$gui/report.txt" 2>&1
}
set_dpi() {  # the screen's dots per inch that Wine gives its programs
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -w
}
set_dpi 96
status=0
run_window_test 'D:\ก' || status=$?
grep -v '^wine: ' "$gui/report.txt" || true
[ "$status" -eq 0 ] || fail "the window test failed (status $status)"

# The same layout at 144 dpi, scaled by 1.5.
set_dpi 144
status=0
run_window_test --layout || status=$?
grep -v '^wine: ' "$gui/report.txt" || true
set_dpi 96
[ "$status" -eq 0 ] || fail "the window test at 144 dpi failed (status $status)"

say "packing dist/tolvane-windows.zip"
"$repo/scripts/dist-windows.sh" >/dev/null

say "Windows build: all tests passed, same names in every column"
