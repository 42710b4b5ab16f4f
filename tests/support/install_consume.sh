#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds and runs a consumer against it,
# once through find_package(cuemgr) and once through pkg-config, with the compiler the library
# was built with. In a cross build the consumer is configured with the same toolchain and run
# under its emulator.
#   install_consume.sh BUILD WORK CONSUMER [CFLAGS [LIBDIR CC [RUN RUNTIME_PATH [CMAKE_ARGS]]]]
# RUN is the emulator command (empty natively), RUNTIME_PATH extra directories of target
# libraries the consumer needs at link and run time, CMAKE_ARGS more -D options (the toolchain).
set -euo pipefail
build=$1 work=$2 consumer=$3 cflags=${4:-} libdir=${5:-lib} cc=${6:-cc}
run=${7:-} runtime_path=${8:-} cmake_args=${9:-}
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib="$work/prefix/$libdir"
run_path="$lib${runtime_path:+:$runtime_path}"
link_flags=""
for dir in ${runtime_path//:/ }; do link_flags+=" -Wl,-rpath-link,$dir"; done

# shellcheck disable=SC2086
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  -Dcuemgr_DIR="$lib/cmake/cuemgr" $cmake_args >/dev/null
cmake --build "$work/cmake" >/dev/null
# shellcheck disable=SC2086
LD_LIBRARY_PATH="$run_path" $run "$work/cmake/consumer"

pcdir="$lib/pkgconfig"
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs cuemgr)
# shellcheck disable=SC2086
"$cc" $cflags -std=c11 -o "$work/consumer_pc" "$consumer/main.c" $flags $link_flags
pc_libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir cuemgr)
# shellcheck disable=SC2086
LD_LIBRARY_PATH="$pc_libdir${runtime_path:+:$runtime_path}" $run "$work/consumer_pc"
echo "consumer built and ran through CMake and pkg-config"
