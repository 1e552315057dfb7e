#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing (root or sudo).
#   scripts/install-deps.sh          what the program needs to build and run
#   scripts/install-deps.sh --tests  and what the tests need (the Windows stage installs its own):
#                                    GoogleTest, clang and its libFuzzer runtime, Neovim for the
#                                    language server, ripgrep for its benchmark, Node.js and npm for
#                                    the VS Code client (unless node and npm are there already), and
#                                    the zh_CN.UTF-8 locale the tests of the user's language use
set -euo pipefail

tests=false
[ "${1:-}" = --tests ] && tests=true
packages=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libicu-dev fonts-noto-cjk nlohmann-json3-dev)
$tests && packages+=(libgtest-dev googletest clang libclang-rt-14-dev locales neovim ripgrep)
# Node.js may come from elsewhere than Debian (its own npm with it): only a missing one is added.
if $tests && ! { command -v node && command -v npm; } >/dev/null; then packages+=(nodejs npm); fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    as_root=(false)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    [ "${as_root[0]:-}" = false ] && { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if $tests && ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
    echo "generating the zh_CN.UTF-8 locale"
    [ "${as_root[0]:-}" = false ] && { echo "install-deps: need root or sudo to generate zh_CN.UTF-8" >&2; exit 1; }
    if grep -q '^# *zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        "${as_root[@]}" sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    else
        echo 'zh_CN.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${as_root[@]}" locale-gen >/dev/null
    locale -a | grep -qix 'zh_CN\.utf-\?8' || { echo "install-deps: zh_CN.UTF-8 could not be generated" >&2; exit 1; }
fi
exit 0
