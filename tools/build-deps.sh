#!/usr/bin/env bash
# Cross-builds the third-party libraries from Debian's source packages for one target
# (i686 or x86_64) and installs them into a cache outside the clone, keyed by target and
# package version, so that later builds on the same machine reuse them.
#   usage: build-deps.sh i686|x86_64      prints the install prefix on stdout
#
# Several builds may share one cache at once: a set is built in a temporary folder beside
# its final place and renamed into place when complete, under a lock per set, so a reader
# sees either no set or a whole one.
set -euo pipefail

arch=${1:?usage: build-deps.sh i686|x86_64}
here=$(cd "$(dirname "$0")" && pwd)
cache=${VELMORA_DEPS_CACHE:-/var/cache/velmora-deps}
triple=$arch-w64-mingw32
jobs=$(nproc)
toolchain=$here/toolchain-mingw.cmake
lock_wait=3600   # seconds to wait for another build of the same set

log() { echo "build-deps[$arch]: $*" >&2; }
source "$here/apt-locked.sh"

src_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n1; }

# Source packages of the set. The x86-64 set, which the tests use, also carries the outside
# tools that the tests run in place of the real ones: libarchive (behind the RAR-library
# stand-in) and Info-ZIP unzip.
packages="curl libjsoncpp tinyxml lua5.4"
[ "$arch" = x86_64 ] && packages="$packages libarchive unzip"

# Key of the whole set: every source package version, the googletest version and this script.
set_key() {
    gtest_version=$(dpkg-query -W -f='${Version}' googletest)
    key=$( { for p in $packages; do echo "$p $(src_version $p)"; done
             echo "googletest $gtest_version"; cat "$0" "$toolchain"; } | sha256sum | cut -c1-16)
    prefix=$cache/$arch-$key
}

apt_updated=0
refresh_package_lists() {
    [ $apt_updated -eq 0 ] || return 1
    apt_updated=1
    log "refreshing the package lists"
    apt_locked update -qq
}

set_key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
# A cold cache: the lists may name source versions that a point release has replaced.
if refresh_package_lists; then
    set_key
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        exit 0
    fi
fi

mkdir -p "$cache"
exec 9>"$cache/.lock-$arch-$key"
if ! flock -w "$lock_wait" 9; then
    log "another build of $prefix held its lock for more than $lock_wait s"
    exit 1
fi
if [ -f "$prefix/.complete" ]; then   # built by the build we waited for
    echo "$prefix"
    exit 0
fi

rm -rf "$cache/.staging-$arch-$key".*   # left by a build that was killed; we hold the lock
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-deps.XXXXXX")
staging=$(mktemp -d "$cache/.staging-$arch-$key.XXXXXX")
trap 'rm -rf "$work" "$staging"' EXIT
mkdir -p "$staging/include" "$staging/lib"

# Fetches the newest source version, else an older one that the lists name (a mirror may lack
# the newest version's files).
fetch_any_version() {   # fetch_any_version PACKAGE DIR
    local version
    (cd "$2" && apt-get source -qq "$1" >/dev/null 2>&1) && return 0
    for version in $(apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -Vr | tail -n +2); do
        rm -rf "$2" && mkdir -p "$2"
        (cd "$2" && apt-get source -qq "$1=$version" >/dev/null 2>&1) && return 0
    done
    return 1
}

fetch() {   # fetch PACKAGE -> prints the unpacked source folder
    local dir=$work/src-$1
    mkdir -p "$dir"
    if ! fetch_any_version "$1" "$dir"; then
        # The version named by stale lists may be gone from the archive: refresh once, retry.
        refresh_package_lists || true
        rm -rf "$dir" && mkdir -p "$dir"
        fetch_any_version "$1" "$dir" || { log "apt-get source $1 failed"; exit 1; }
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

cmake_build() {   # cmake_build SOURCE BUILD [cmake args...]
    local src=$1 bld=$2; shift 2
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_ARCH="$arch" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" "$@" >"$bld.log" 2>&1 ||
        { tail -n 40 "$bld.log" >&2; exit 1; }
    cmake --build "$bld" -j "$jobs" >>"$bld.log" 2>&1 || { tail -n 40 "$bld.log" >&2; exit 1; }
    cmake --install "$bld" >>"$bld.log" 2>&1
}

build_tinyxml() {
    local src; src=$(fetch tinyxml)
    log "tinyxml"
    for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
        $triple-g++-posix -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$work/$f.o"
    done
    $triple-ar rcs "$staging/lib/libtinyxml.a" "$work"/tiny*.o
    cp "$src/tinyxml.h" "$src/tinystr.h" "$staging/include/"
}

build_lua() {
    local src; src=$(fetch lua5.4)
    log "lua5.4"
    mkdir -p "$work/lua" "$staging/include/lua"
    for f in "$src"/src/*.c; do
        case $(basename "$f") in lua.c|luac.c) continue ;; esac
        $triple-gcc-posix -O2 -DLUA_COMPAT_5_3 -c "$f" -o "$work/lua/$(basename "$f" .c).o"
    done
    $triple-ar rcs "$staging/lib/liblua54.a" "$work"/lua/*.o
    cp "$src"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$staging/include/lua/"
}

build_jsoncpp() {
    local src; src=$(fetch libjsoncpp)
    log "jsoncpp"
    cmake_build "$src" "$work/jsoncpp" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
        -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
        -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=OFF
}

build_curl() {
    local src; src=$(fetch curl)
    log "curl (Schannel)"
    cmake_build "$src" "$work/curl" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
        -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
        -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
        -DHTTP_ONLY=ON -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

build_googletest() {
    log "googletest"
    cmake_build /usr/src/googletest "$work/gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=OFF
}

# Only the RAR readers are used: no compression libraries, crypto, programs or tests. The
# source package's RAR test archives are kept, decoded, for the tests of the RAR walk.
build_libarchive() {
    local src; src=$(fetch libarchive)
    log "libarchive (static, for reading RAR archives)"
    local bld=$work/libarchive
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_ARCH="$arch" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DENABLE_TEST=OFF -DENABLE_TAR=OFF \
        -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
        -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_ZLIB=OFF -DENABLE_BZip2=OFF \
        -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF \
        -DPOSIX_REGEX_LIB=NONE -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
        >"$bld.log" 2>&1 || { tail -n 40 "$bld.log" >&2; exit 1; }
    cmake --build "$bld" -j "$jobs" --target archive_static >>"$bld.log" 2>&1 ||
        { tail -n 40 "$bld.log" >&2; exit 1; }
    cp "$bld/libarchive/libarchive_static.a" "$staging/lib/libarchive_static.a"
    cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$staging/include/"
    mkdir -p "$staging/share/rar-fixtures"
    local name
    for name in rar_windows rar5_win32 rar_compress_normal rar5_multiple_files rar_unicode \
                rar_invalid1 rar5_truncated_huff rar_encryption_data; do
        python3 - "$src/libarchive/test/test_read_format_$name.rar.uu" \
            "$staging/share/rar-fixtures/$name.rar" <<'PY'
import binascii, sys
out, inside = bytearray(), False
for line in open(sys.argv[1], "rb"):
    if line.startswith(b"begin "):
        inside = True
    elif inside and line.strip() == b"end":
        break
    elif inside and line.strip():
        count = (line[0] - 32) & 63
        out += binascii.a2b_uu(line[:1 + (count + 2) // 3 * 4])
open(sys.argv[2], "wb").write(out)
PY
    done
}

# The command-line unzip of Info-ZIP, through its MinGW makefile. The Windows headers are read
# first, so that the program's short macro names cannot break them.
build_unzip() {
    local src; src=$(fetch unzip)
    log "unzip"
    make -C "$src" -f win32/Makefile.gcc unzip.exe CC="$triple-gcc-posix" RC="$triple-windres" \
        NOASM=1 CC_CPU_OPT= LOCAL_UNZIP="-include windows.h" LD_RELEASE_OPT="-s -static" \
        -j "$jobs" >"$work/unzip.log" 2>&1 || { tail -n 40 "$work/unzip.log" >&2; exit 1; }
    mkdir -p "$staging/bin"
    cp "$src/unzip.exe" "$staging/bin/unzip.exe"
}

build_tinyxml
build_lua
build_jsoncpp
build_curl
build_googletest
if [ "$arch" = x86_64 ]; then
    build_libarchive
    build_unzip
fi
echo "$gtest_version" >"$staging/.complete"
chmod 755 "$staging"
rm -rf "$prefix"          # an incomplete set left by a build that was killed
mv -T "$staging" "$prefix"
echo "$prefix"
