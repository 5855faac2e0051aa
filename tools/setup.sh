#!/usr/bin/env bash
# Installs the cross toolchains, Wine and the other host tools the build and the tests need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

enable_deb_src() {
    local f=/etc/apt/sources.list.d/debian.sources
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
        return 1
    fi
    if [ -f "$f" ]; then
        $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    else
        grep -hE '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            $SUDO tee /etc/apt/sources.list.d/project-deb-src.list >/dev/null
    fi
    return 0
}

packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
          wine64 xvfb xauth fonts-wine dpkg-dev googletest osslsigncode openssl python3
          cmake ninja-build make autoconf automake libtool pkg-config xz-utils)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

updated=0
if enable_deb_src; then
    $SUDO apt-get update -qq
    updated=1
fi
if [ ${#missing[@]} -gt 0 ]; then
    [ $updated -eq 1 ] || $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
