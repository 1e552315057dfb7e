#!/usr/bin/env bash
# Tries the README's two commands as a new user meets them: on a fresh Debian 12 root made with
# debootstrap (minbase: nothing preinstalled), in a clean clone of this checkout's HEAD.
#
#   1. ci:         `bash .ci/run` as root, as CI runs it (CI=true, no standard input);
#   2. start-root: `./scripts/start.sh` as root, on a root of its own, under a virtual display;
#   3. start-user: `./scripts/start.sh` as a normal user who has sudo, on a root of its own.
#
# A start passes when a top-level window titled "Tolvane" appears within a minute of the program
# starting (after its packages are installed and it is built); the program is then stopped by its
# process id. Each try's whole output is kept in WORK/logs/; the closing lines and the times are
# printed at the end. Exit status 0 when every try chosen passed.
#
#   sudo scripts/try-fresh-debian.sh [--only ci|start-root|start-user]... [--work DIR] [--keep]
#                                    [--mirror URL] [--security-mirror URL]
#
#   --work DIR   where the roots and logs go (default: /var/tmp/tolvane-fresh); needs some 15 GB
#   --keep       keep the roots afterwards (their mounts are always released)
#   --mirror     the Debian mirror (default: http://deb.debian.org/debian)
#
# Needs root: it installs debootstrap, xvfb and x11-utils on this machine when they are missing,
# and mounts /proc, /sys, /dev, /dev/pts and /dev/shm into each root (the sanitizers, Wine and
# Xvfb need them); an exit trap releases every mount, also when a try fails half way or the
# script is interrupted. Into each root it copies this machine's certificate authorities, its
# npm settings and its proxy settings (a company proxy needs them; they may hold tokens and are
# never printed), and a policy-rc.d so that no package starts a service. It is not a stage of the
# test command: it downloads every package afresh, about 1.5 GB for the three tries.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=/var/tmp/tolvane-fresh
keep=false
mirror=http://deb.debian.org/debian
security_mirror=http://deb.debian.org/debian-security
tries=()
while [ $# -gt 0 ]; do
    case $1 in
        --only) tries+=("${2:?--only takes ci, start-root or start-user}"); shift 2 ;;
        --work) work=${2:?--work takes a folder}; shift 2 ;;
        --keep) keep=true; shift ;;
        --mirror) mirror=${2:?}; shift 2 ;;
        --security-mirror) security_mirror=${2:?}; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "try-fresh-debian: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ ${#tries[@]} -gt 0 ] || tries=(ci start-root start-user)
for t in "${tries[@]}"; do
    case $t in ci|start-root|start-user) ;; *) echo "try-fresh-debian: no try named $t" >&2; exit 2 ;; esac
done
[ "$(id -u)" -eq 0 ] || { echo "try-fresh-debian: run it as root (sudo $0)" >&2; exit 2; }
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
    echo "try-fresh-debian: note: uncommitted changes are not tried; the clone is of HEAD"

started=$SECONDS
say() { printf '== [%4d s] %s\n' $((SECONDS - started)) "$*"; }

missing=()
for p in debootstrap xvfb x11-utils git; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing on this machine: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
logs=$work/logs
mkdir -p "$logs"

# --- releasing everything, whatever happened --------------------------------------------------
mounts=()
xvfb_pid=
release() {
    local status=$?
    # Processes still running inside a root (a Wine server, a display, the program) hold mounts.
    local proc
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" != / ] || continue
        case $(readlink "$proc/root" 2>/dev/null) in "$work"/*) kill -9 "${proc#/proc/}" 2>/dev/null || true ;; esac
    done
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null ||
            echo "try-fresh-debian: could not release ${mounts[i]}" >&2
    done
    mounts=()
    if ! $keep; then
        local root
        for root in "$work"/base "$work"/root-*; do
            [ -d "$root" ] || continue
            # Never remove a root that still has something mounted below it.
            if findmnt -rn -o TARGET | grep -q "^$root/"; then
                echo "try-fresh-debian: $root still has mounts; left in place" >&2
            else
                rm -rf "$root"
            fi
        done
    fi
    return $status
}
trap release EXIT
trap 'exit 130' INT TERM HUP

mount_into() { # ROOT: the kernel's file systems and the devices, each released by the trap
    local root=$1
    mount -t proc proc "$root/proc" && mounts+=("$root/proc")
    mount --bind /sys "$root/sys" && mounts+=("$root/sys")
    mount --bind /dev "$root/dev" && mounts+=("$root/dev")
    mount --bind /dev/pts "$root/dev/pts" && mounts+=("$root/dev/pts")
    mkdir -p "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" && mounts+=("$root/dev/shm")
}
unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}"; done
    mounts=()
}

# --- the base root ----------------------------------------------------------------------------
base=$work/base
rm -rf "$base"
say "debootstrap --variant=minbase bookworm (from $mirror)"
debootstrap --variant=minbase bookworm "$base" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
    { tail -n 20 "$logs/debootstrap.log" >&2; exit 1; }
cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
printf '#!/bin/sh\n# No package starts a service in this root.\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
chmod 755 "$base/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$base/etc/resolv.conf" 2>/dev/null || true
# This machine's proxy for apt, if it has one.
apt-config dump 2>/dev/null | grep -i '^Acquire::[a-z]*::Proxy' >"$base/etc/apt/apt.conf.d/01proxy" || rm -f "$base/etc/apt/apt.conf.d/01proxy"
# Certificate authorities: the local ones stay in the bundle when ca-certificates is installed.
if [ -d /usr/local/share/ca-certificates ]; then
    mkdir -p "$base/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$base/usr/local/share/ca-certificates/"
fi
mkdir -p "$base/etc/ssl/certs"
[ ! -f /etc/ssl/certs/ca-certificates.crt ] || cp /etc/ssl/certs/ca-certificates.crt "$base/etc/ssl/certs/"
# npm settings, for root and for the normal user; copied, never shown.
npmrc_home=${SUDO_USER:+$(getent passwd "$SUDO_USER" | cut -d: -f6)}
npmrc_home=${npmrc_home:-$HOME}
[ ! -f "$npmrc_home/.npmrc" ] || install -m 600 "$npmrc_home/.npmrc" "$base/root/.npmrc"
for f in /etc/npmrc /usr/etc/npmrc; do
    [ ! -f "$f" ] || { mkdir -p "$base$(dirname "$f")"; install -m 644 "$f" "$base$f"; }
done
# The variables this machine gives its programs for certificates and proxies, passed on as they
# are (the files they name are copied in where the root lacks them).
carried=()
for v in NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE REQUESTS_CA_BUNDLE GIT_SSL_CAINFO \
    http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -n "${!v:-}" ] || continue
    carried+=("$v=${!v}")
    if [[ ${!v} == /* ]] && [ -f "${!v}" ] && [ ! -e "$base${!v}" ]; then
        mkdir -p "$base$(dirname "${!v}")"
        cp "${!v}" "$base${!v}"
    fi
done
say "base root ready ($(du -sh "$base" | cut -f1))"

new_root() { # NAME: a copy of the base
    local root=$work/root-$1
    rm -rf "$root"
    cp -a "$base" "$root"
    echo "$root"
}

clone_into() { # ROOT HOME OWNER: a clean clone of HEAD in HOME/tolvane
    git clone -q --no-hardlinks "$repo" "$1$2/tolvane"
    [ "$3" = root ] || chroot "$1" chown -R "$3:$3" "$2"
}

in_root() { # ROOT USER HOME COMMAND...: runs COMMAND there, in a clean environment
    local root=$1 user=$2 home=$3
    shift 3
    local as=()
    [ "$user" = root ] || as=(setpriv --reuid="$user" --regid="$user" --init-groups)
    chroot "$root" "${as[@]}" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
        "${carried[@]}" "$@"
}

results=()

downloaded() { # ROOT HOME: what the try took from Debian's mirror and from the npm registry
    local debs npm
    debs=$(find "$1/var/cache/apt/archives" -name '*.deb' -printf '%s\n' 2>/dev/null |
        awk '{n++; s+=$1} END {printf "%d Debian packages, %.0f MB", n, s / 1e6}')
    npm=$(du -sb "$1$2/.npm/_cacache" 2>/dev/null | awk '{printf "%.0f MB", $1 / 1e6}')
    echo "downloaded: $debs; from the npm registry ${npm:-nothing}"
}

# --- 1. the test command, as CI runs it ---------------------------------------------------------
try_ci() {
    local root
    root=$(new_root ci)
    clone_into "$root" /root root
    mount_into "$root"
    say "ci: bash .ci/run in a clean clone (log: $logs/ci.log)"
    local t0=$SECONDS status=0
    in_root "$root" root /root CI=true bash -c 'cd /root/tolvane && exec bash .ci/run' \
        </dev/null >"$logs/ci.log" 2>&1 || status=$?
    unmount_all
    results+=("ci: exit $status after $((SECONDS - t0)) s; $(downloaded "$root" /root)")
    say "ci: exit $status after $((SECONDS - t0)) s; its closing lines:"
    tail -n 12 "$logs/ci.log" | sed 's/^/    /'
    return $status
}

# --- 2 and 3. the start command, under a virtual display ----------------------------------------
start_display() {
    [ -z "$xvfb_pid" ] || return 0
    display=
    local n
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
    done
    [ -n "$display" ] || { echo "try-fresh-debian: no free display number" >&2; return 1; }
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -ac >"$logs/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && return 0; sleep 0.1; done
    echo "try-fresh-debian: Xvfb did not start (see $logs/xvfb.log)" >&2
    return 1
}

try_start() { # NAME USER: the README's start command; passes when the window shows
    local name=$1 user=$2 home root
    if [ "$user" = root ]; then home=/root; else home=/home/$user; fi
    start_display
    root=$(new_root "$name")
    mount_into "$root"
    if [ "$user" != root ]; then
        # A normal user with sudo, as a desktop install makes one; sudo asks no password here
        # because nobody is there to type it.
        in_root "$root" root /root bash -c "
            apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo >/dev/null &&
            useradd --create-home --shell /bin/bash --groups sudo '$user' &&
            echo '$user ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/try-fresh && chmod 440 /etc/sudoers.d/try-fresh" \
            >"$logs/$name-setup.log" 2>&1 || { cat "$logs/$name-setup.log" >&2; return 1; }
    fi
    clone_into "$root" "$home" "$user"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounts+=("$root/tmp/.X11-unix")

    say "$name: ./scripts/start.sh as $user (log: $logs/$name.log)"
    local t0=$SECONDS
    in_root "$root" "$user" "$home" DISPLAY=":$display" bash -c "cd '$home/tolvane' && exec ./scripts/start.sh" \
        </dev/null >"$logs/$name.log" 2>&1 &
    local job=$! program="$root$home/tolvane/build/tolvane" status=1 pid= since= window=
    # Install and build may take a while; the window must come within a minute of the start.
    while kill -0 "$job" 2>/dev/null && [ $((SECONDS - t0)) -lt 3600 ]; do
        if [ -z "$since" ]; then
            for p in $(pgrep -f "build/tolvane$" || true); do
                [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$program" ] && { pid=$p; since=$SECONDS; }
            done
        elif [ $((SECONDS - since)) -gt 60 ]; then
            break
        else
            window=$(DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -m1 '"Tolvane"' || true)
            [ -z "$window" ] || { status=0; break; }
        fi
        sleep 1
    done
    local took=$((SECONDS - t0)) shown=
    [ -z "$since" ] || shown=$((SECONDS - since))
    if [ $status -eq 0 ]; then
        # Stopped by its id: the window's process, which must be the program just built.
        local wid wpid
        wid=$(awk '{print $1}' <<<"$window")
        wpid=$(DISPLAY=":$display" xprop -id "$wid" _NET_WM_PID 2>/dev/null | awk '{print $3}')
        [ "$wpid" = "$pid" ] || echo "try-fresh-debian: the window's process ($wpid) is not the program ($pid)" >&2
        kill "$pid"
        results+=("$name: window \"Tolvane\" ${shown} s after the program started, $took s after the command; $(downloaded "$root" "$home")")
        say "$name: passed: $window (${shown} s after the program started, $took s in all)"
    else
        results+=("$name: no window (after $took s)")
        say "$name: FAILED: no window titled Tolvane; the log's last lines:"
        tail -n 15 "$logs/$name.log" | sed 's/^/    /'
        [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    fi
    kill -- "$job" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
    unmount_all
    return $status
}

failed=0
for t in "${tries[@]}"; do
    case $t in
        ci) try_ci || failed=1 ;;
        start-root) try_start start-root root || failed=1 ;;
        start-user) try_start start-user tolvane || failed=1 ;;
    esac
done

say "done; logs in $logs"
printf '    %s\n' "${results[@]}"
exit $failed
