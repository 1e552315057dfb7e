#!/usr/bin/env bash
# Builds the window, starts it under Xvfb on the sample server (shipped in samples/Mirserver
# and seen as D:\Mirserver through a Wine-style drive link) and takes the README's pictures:
#   docs/screenshot.png   the variable table after "开始检测"
#   docs/index-tab.png    the 变量索引 tab after the same scan, with P10 looked up
#   docs/picker-zh.png    the folder picker under LANG=zh_CN.UTF-8 (Qt's own translations)
#   docs/index-window.png the index window (单独窗口) on a 1280x800 screen, P10 looked up
#   docs/index-notes.png  the same on a copy of the server with notes, P20 looked up
#
# Needs: xvfb (xvfb-run), xdotool, imagemagick (import), fonts-noto-cjk and
# qt6-translations-l10n. Missing ones are installed with apt-get.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix="$root/build/screenshot-wine"
docs="$root/docs"

# Where "开始检测" is, relative to the window's client area: the page control's page starts
# at about (6, 89) and the button sits at (252, 274) on it, 153 x 33 in size.
readonly button_x=334 button_y=379
# "选择服务端": (569, 17) on the window, 85 x 21.
readonly pick_x=611 pick_y=27

# Starts the window with the given LANG and sets $pid and $wid.
start_window() {
    LANG=$1 "$root/build/tolvane" &
    pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tolvane$' | head -n 1)
    sleep 1
}

# Ctrl+F, name $3 (P10) and Enter in window $1, then its picture in file $2.
look_up_p10() {
    xdotool key --window "$1" ctrl+f
    sleep 0.5
    xdotool type --window "$1" --delay 50 "${3:-P10}"
    xdotool key --window "$1" Return
    sleep 1
    import -window "$1" -strip "$2"
}

stop_window() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

if [[ "${1:-}" == "--index-window" ]]; then
    # Left open at the last end, the index window opens with the program, at its first size.
    trap 'stop_window' EXIT
    mkdir -p "$XDG_CONFIG_HOME/tolvane"
    printf '[index-window]\nopen = yes\n' >"$XDG_CONFIG_HOME/tolvane/settings.ini"
    rm -f "$prefix/drive_c/Varr.txt"
    start_window C.UTF-8
    iwid=$(timeout 30 xdotool search --sync --onlyvisible --name '^变量索引 - Tolvane$' | head -n 1)
    xdotool windowraise "$wid"
    sleep 0.5
    xdotool mousemove --window "$wid" "$button_x" "$button_y" click 1
    for _ in $(seq 100); do
        [[ -s "$prefix/drive_c/Varr.txt" ]] && break
        sleep 0.1
    done
    xdotool windowraise "$iwid"
    xdotool windowfocus --sync "$iwid" || true
    sleep 1
    look_up_p10 "$iwid" "$docs/index-window.png" "${2:-P10}"
    rm -f "$XDG_CONFIG_HOME/tolvane/settings.ini"
    exit 0
fi

if [[ "${1:-}" == "--under-xvfb" ]]; then
    trap 'stop_window' EXIT
    start_window C.UTF-8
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
    # Off the button, so it is not drawn hovered; then let the table and the index settle.
    xdotool mousemove --window "$wid" 600 410
    sleep 2
    import -window "$wid" -strip "$docs/screenshot.png"

    # Ctrl+F opens the index tab at its search field.
    look_up_p10 "$wid" "$docs/index-tab.png"
    stop_window

    start_window zh_CN.UTF-8
    xdotool mousemove --window "$wid" "$pick_x" "$pick_y" click 1
    picker=$(timeout 30 xdotool search --sync --onlyvisible --name '^请选择传奇服务端目录$' | head -n 1)
    sleep 1
    import -window "$picker" -strip "$docs/picker-zh.png"
    xdotool key --window "$picker" Escape
    exit 0
fi

missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null || missing+=(imagemagick)
fc-list :lang=zh family | grep -q . || missing+=(fonts-noto-cjk)
dpkg-query -W -f='${Status}' qt6-translations-l10n 2>/dev/null | grep -q "install ok installed" ||
    missing+=(qt6-translations-l10n)
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get install -y "${missing[@]}"
fi

cd "$root"
cmake -S . -B build
cmake --build build -j2 --target tolvane

rm -rf "$prefix"
mkdir -p "$prefix/dosdevices" "$prefix/drive_c" "$prefix/home" "$docs"
ln -s "$root/samples" "$prefix/dosdevices/d:"
ln -s "$prefix/drive_c" "$prefix/dosdevices/c:"
# Something for the picker to list.
mkdir -p "$prefix/home/文档" "$prefix/home/下载"
ln -s "$root/samples/Mirserver" "$prefix/home/Mirserver"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# A home of its own: the picker starts there, and the settings file goes there.
export WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$runtime" HOME="$prefix/home" LANG=C.UTF-8
export XDG_CONFIG_HOME="$prefix/home/.config"
unset QT_QPA_PLATFORM LC_ALL LC_MESSAGES LANGUAGE
xvfb-run -a -s "-screen 0 1280x800x24" "$root/scripts/screenshot.sh" --under-xvfb
# The notes: D: is a copy of the sample server with a notes file, so that the samples stay as
# they are.
mkdir -p "$prefix/notes"
cp -r "$root/samples/Mirserver" "$prefix/notes/"
printf 'P10 = 转生次数\r\nP11 = 签到奖励（预留）\r\nHUMAN 积分 = 每日签到积分\r\n' >"$prefix/notes/Mirserver/tolvane-notes.txt"
ln -sfn "$prefix/notes" "$prefix/dosdevices/d:"
xvfb-run -a -s "-screen 0 1280x800x24" "$root/scripts/screenshot.sh" --index-window P20
mv "$docs/index-window.png" "$docs/index-notes.png"
ln -sfn "$root/samples" "$prefix/dosdevices/d:"
xvfb-run -a -s "-screen 0 1280x800x24" "$root/scripts/screenshot.sh" --index-window
echo "wrote $docs/screenshot.png, $docs/index-tab.png, $docs/picker-zh.png, $docs/index-window.png and $docs/index-notes.png"
