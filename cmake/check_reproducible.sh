#!/bin/sh
# Builds the module and its archive a second time, from a copy of the sources in
# another folder, and compares both with those of the first build byte for byte.
# Neither build's folders may appear in the module.
#   check_reproducible.sh BUILD_DIR TOOLCHAIN_FILE
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
first=$(cd "$1" && pwd)
toolchain=$2
scratch=$(mktemp -d /tmp/quorvex-repro.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd "$top" && tar --exclude='./build*' --exclude='./.git' -cf - .) | (mkdir "$scratch/src" && tar -C "$scratch/src" -xf -)
families=$(sed -n 's/^QUORVEX_FAMILIES:STRING=//p' "$first/CMakeCache.txt")
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release "-DQUORVEX_FAMILIES=$families" -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF -DQUORVEX_EXAMPLES=OFF >/dev/null
cmake --build "$scratch/build" --target package_zip >/dev/null
cmake --build "$first" --target package_zip >/dev/null

zip=$(basename "$(ls "$first"/Quorvex-*-win32.zip)")
status=0
for file in bin/Quorvex.dll lib/libQuorvex.dll.a "$zip"; do
    if cmp -s "$first/$file" "$scratch/build/$file"; then
        echo "identical: $file ($(wc -c <"$first/$file") bytes)"
    else
        echo "DIFFERENT: $file"
        status=1
    fi
done
for path in "$top" "$first" "$scratch"; do
    if grep -q -F "$path" "$first/bin/Quorvex.dll"; then
        echo "build path in Quorvex.dll: $path"
        status=1
    fi
done
exit $status
