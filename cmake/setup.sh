#!/bin/sh
# Installs what the build needs on Debian 12; does nothing when all of it is present.
set -eu

need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" -eq 0 ] || { echo "setup: run as root to add the i386 architecture" >&2; exit 1; }
    dpkg --add-architecture i386
    added_arch=1
fi

for p in cmake ninja-build g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686 \
         googletest wine wine32:i386 zip doxygen clang-14 lld-14 python3 pkgconf gcovr; do
    have "$p" || need="$need $p"
done

if [ -n "$need" ] || [ -n "${added_arch:-}" ]; then
    if [ -n "$need" ]; then
        [ "$(id -u)" -eq 0 ] || { echo "setup: run as root to install:$need" >&2; exit 1; }
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q --no-install-recommends $need
    fi
fi
