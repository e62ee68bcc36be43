#!/bin/sh
# Installs the build into a staging folder, builds examples/package against that
# folder alone and runs it under Wine.
#   check_package.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE
set -eu
src=$1 build=$2 toolchain=$3
stage=$build/package-check/stage
host=$build/package-check/host
rm -rf "$build/package-check"
cmake --install "$build" --prefix "$stage" >/dev/null
cmake -S "$src/examples/package" -B "$host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_ROOT_PATH="$stage" >/dev/null
cmake --build "$host"
"$build/wine-run.sh" "$host/package_example.exe"
