#!/usr/bin/env bash
# Command one: sets up a fresh Debian 12 machine and builds the four 32-bit images into dist/x86/.
#   tools/build.sh [x86|x64] [--tests]
# VELMORA_OPERATIONS_SERVICE_URL and VELMORA_EXPECTED_SIGNER, when set, are built in as those
# settings' values.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-x86}
tests=OFF
[ "${2:-}" = "--tests" ] && tests=ON

case $dist in
    x86) arch=i686 ;;
    x64) arch=x86_64 ;;
    *) echo "usage: tools/build.sh [x86|x64] [--tests]" >&2; exit 2 ;;
esac

bash "$root/tools/setup.sh"
deps=$(bash "$root/tools/build-deps.sh" "$arch")

build=$root/build/$dist
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/tools/toolchain-mingw.cmake" -DVELMORA_ARCH="$arch" \
    -DVELMORA_DEPS="$deps" -DVELMORA_TESTS="$tests" \
    -DVELMORA_OPERATIONS_SERVICE_URL="${VELMORA_OPERATIONS_SERVICE_URL:-}" \
    -DVELMORA_EXPECTED_SIGNER="${VELMORA_EXPECTED_SIGNER:-}" >/dev/null
cmake --build "$build" -j "$(nproc)"
machine=i386
[ "$dist" = x64 ] && machine=amd64
python3 "$root/tools/check-images.py" "$root/dist/$dist" "$machine"
# The rich edit calls riched20's text services in their x86 convention (thiscall).
if [ "$dist" = x86 ]; then
    python3 "$root/tools/check-thiscall.py" "$build" "$root/dist/$dist"
fi
