#!/usr/bin/env bash
# Builds the window, starts it under Xvfb on the sample server (shipped in samples/Mirserver
# and seen as D:\Mirserver through a Wine-style drive link), clicks "开始检测" and saves the
# window as docs/screenshot.png.
#
# Needs: xvfb (xvfb-run), xdotool, imagemagick (import), fonts-noto-cjk. Missing ones are
# installed with apt-get.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix="$root/build/screenshot-wine"
out="$root/docs/screenshot.png"

# Where "开始检测" is, relative to the window's client area: the page control's page starts
# at about (6, 89) and the button sits at (252, 274) on it, 153 x 33 in size.
readonly button_x=334 button_y=379

if [[ "${1:-}" == "--under-xvfb" ]]; then
    "$root/build/tolvane" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tolvane$' | head -n 1)
    sleep 1
    xdotool mousemove --window "$wid" "$button_x" "$button_y" click 1
    # The scan writes C:\Varr.txt when it ends.
    for _ in $(seq 100); do
        [[ -s "$prefix/drive_c/Varr.txt" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$prefix/drive_c/Varr.txt" ]]; then
        echo "screenshot.sh: the scan did not run (no C:\\Varr.txt)" >&2
        exit 1
    fi
    # Off the button, so it is not drawn hovered; then let the table repaint.
    xdotool mousemove --window "$wid" 600 410
    sleep 1
    mkdir -p "$(dirname "$out")"
    import -window "$wid" -strip "$out"
    exit 0
fi

missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null || missing+=(imagemagick)
fc-list :lang=zh family | grep -q . || missing+=(fonts-noto-cjk)
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get install -y "${missing[@]}"
fi

cd "$root"
cmake -S . -B build
cmake --build build -j2 --target tolvane

rm -rf "$prefix"
mkdir -p "$prefix/dosdevices" "$prefix/drive_c"
ln -s "$root/samples" "$prefix/dosdevices/d:"
ln -s "$prefix/drive_c" "$prefix/dosdevices/c:"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/screenshot.sh" --under-xvfb
echo "wrote $out"
