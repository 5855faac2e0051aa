#!/usr/bin/env bash
# Installs the cross toolchains, Wine and the other host tools the build and the tests need.
# Safe to run again: it installs only what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/apt-locked.sh"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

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

# Each package and why it is needed.
packages=(
    g++-mingw-w64-i686-posix     # compiles the 32-bit deliverables (posix threads for std::thread)
    g++-mingw-w64-x86-64-posix   # compiles the x86-64 build that the tests run
    cmake ninja-build            # configure and build the tree and the third-party libraries
    dpkg-dev xz-utils            # `apt-get source` unpacks the third-party sources with dpkg-source
    googletest                   # GoogleTest and GoogleMock sources, cross-built for the tests
    python3                      # the loopback test server, the image checks, the pack and .def tools
    wine64                       # runs the x86-64 test programs
    xvfb                         # the display the window and drawing tests paint on
    fonts-wine                   # fonts Wine draws text with in the drawing tests
    osslsigncode                 # signs test files with a test CA for the signature checks
    openssl                      # makes that throwaway test CA and its signing keys
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

updated=0
if enable_deb_src; then
    apt_locked update -qq
    updated=1
fi
if [ ${#missing[@]} -gt 0 ]; then
    [ $updated -eq 1 ] || apt_locked update -qq
    apt_locked install -y -qq --no-install-recommends "${missing[@]}"
fi
