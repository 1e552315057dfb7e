#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: tolvane.exe under Wine, in a Wine virtual desktop (which
# draws the title bar), after a scan of the sample server (samples/Mirserver, seen as
# D:\Mirserver), and docs/index-window-windows.png: its index window on a 1280x800 desktop with
# P10 looked up, and docs/index-tab-windows.png: the 变量索引 tab with P10 looked up on a desktop of
# the same size. The window test program clicks and types, then tells where the window is;
# ImageMagick cuts the window out of the virtual display.
#
# Needs the Windows build in build-win/ (scripts/test-windows.sh makes it) and xvfb, xauth and
# imagemagick, which are installed with apt-get when missing.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build-win
out=$repo/docs/screenshot-windows.png

if [[ "${1:-}" == "--under-xvfb" ]]; then
    rect=$2 mode=$3 desktop=$4 picture=$5
    wineserver -p
    trap 'wineserver -k 2>/dev/null || true' EXIT
    rm -f "$rect"
    wine explorer /desktop=Tolvane,"$desktop" "$build/tolvane-window-test.exe" \
        "Z:${build//\//\\}\\tolvane.exe" "$mode" "Z:${rect//\//\\}" >/dev/null 2>&1 &
    for _ in $(seq 240); do
        [[ -s "$rect" ]] && break
        sleep 0.5
    done
    [[ -s "$rect" ]] || { echo "screenshot-windows.sh: the window did not show a scan" >&2; exit 1; }
    sleep 1  # the table repaints
    read -r left top width height <"$rect"
    mkdir -p "$(dirname "$picture")"
    import -window root -crop "${width}x${height}+${left}+${top}" +repage -strip "$picture"
    exit 0
fi

missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb)
command -v xauth >/dev/null || missing+=(xauth)
# A stand-in `convert` may be on the PATH; `import` comes only with the real ImageMagick.
command -v import >/dev/null || missing+=(imagemagick)
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for exe in tolvane.exe tolvane-window-test.exe; do
    [[ -f "$build/$exe" ]] || { echo "screenshot-windows.sh: no $build/$exe (run scripts/test-windows.sh)" >&2; exit 1; }
done

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
wineserver -k 2>/dev/null || true
wineserver -w
if [[ ! -d "$WINEPREFIX/dosdevices" ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
ln -sfn "$repo/samples" "$WINEPREFIX/dosdevices/d:"

shot=$(mktemp -d)
trap 'rm -rf "$shot"' EXIT
# The desktop is made just large enough for the window at its place (185, 0).
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$repo/scripts/screenshot-windows.sh" \
    --under-xvfb "$shot/rect.txt" --shot 880x470 "$out"
# The 变量索引 tab with P10 looked up, on a desktop of 1280x800.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$repo/scripts/screenshot-windows.sh" \
    --under-xvfb "$shot/rect.txt" --shot-tab 1280x800 "$repo/docs/index-tab-windows.png"
# The index window opens on a desktop of 1280x800 at its first size; no place is remembered.
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Tolvane/settings.ini"
rm -f "$settings"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$repo/scripts/screenshot-windows.sh" \
    --under-xvfb "$shot/rect.txt" --shot-index 1280x800 "$repo/docs/index-window-windows.png"
rm -f "$settings"
echo "wrote $out, $repo/docs/index-tab-windows.png and $repo/docs/index-window-windows.png"
