#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds and runs a consumer against it,
# once through find_package(cuemgr) and once through pkg-config.
set -euo pipefail
build=$1 work=$2 consumer=$3 cflags=${4:-}
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib/x86_64-linux-gnu" "$work/cmake/consumer"
pcdir=$(dirname "$(find "$work/prefix" -name cuemgr.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs cuemgr)
# shellcheck disable=SC2086
cc $cflags -std=c11 -o "$work/consumer_pc" "$consumer/main.c" $flags
LD_LIBRARY_PATH=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir cuemgr) "$work/consumer_pc"
echo "consumer built and ran through CMake and pkg-config"
