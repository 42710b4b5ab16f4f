#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds and runs a consumer against it,
# once through find_package(cuemgr) and once through pkg-config, with the compiler the library
# was built with, each finding libcuemgr.so through its run path (no LD_LIBRARY_PATH), as the
# README tells a program built against a prefix outside the loader's paths. Where the install
# holds them, the installed cuemgr tool must start as it is, and a desktop JVM program must run
# with the installed jar and JNI library (-Djava.library.path) and print what the C consumer
# printed. In a cross build the consumer is configured with the same toolchain and run under
# its emulator.
#   install_consume.sh BUILD WORK CONSUMER [CFLAGS [LIBDIR CC [RUN RUNTIME_PATH [CMAKE_ARGS]]]]
# RUN is the emulator command (empty natively), RUNTIME_PATH extra directories of target
# libraries the consumer needs at link and run time, CMAKE_ARGS more -D options (the toolchain).
set -euo pipefail
build=$1 work=$2 consumer=$3 cflags=${4:-} libdir=${5:-lib} cc=${6:-cc}
run=${7:-} runtime_path=${8:-} cmake_args=${9:-}
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
lib="$prefix/$libdir"
link_flags=""
for dir in ${runtime_path//:/ }; do link_flags+=" -Wl,-rpath-link,$dir"; done
# Only the target's own libraries from elsewhere (a cross sysroot's yyjson) come through the
# environment; libcuemgr.so never does.
unset LD_LIBRARY_PATH
run_env=()
[ -z "$runtime_path" ] || run_env=(env "LD_LIBRARY_PATH=$runtime_path")

# CMake gives the consumer the imported library's folder as its build run path.
# shellcheck disable=SC2086
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  -Dcuemgr_DIR="$lib/cmake/cuemgr" $cmake_args >/dev/null
cmake --build "$work/cmake" >/dev/null
# shellcheck disable=SC2086
expected=$("${run_env[@]}" $run "$work/cmake/consumer")

pcdir="$lib/pkgconfig"
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs cuemgr)
pc_libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir cuemgr)
# shellcheck disable=SC2086
"$cc" $cflags -std=c11 -o "$work/consumer_pc" "$consumer/main.c" $flags -Wl,-rpath,"$pc_libdir" $link_flags
# shellcheck disable=SC2086
got=$("${run_env[@]}" $run "$work/consumer_pc")
[ "$got" = "$expected" ] || { echo "pkg-config consumer printed '$got', CMake consumer '$expected'" >&2; exit 1; }
echo "consumer built and ran through CMake and pkg-config: $expected"

# The installed tool starts from its own run path.
if [ -x "$prefix/bin/cuemgr" ]; then
  # shellcheck disable=SC2086
  hash=$("${run_env[@]}" $run "$prefix/bin/cuemgr" hash Hello)
  case $hash in
    ''|*[!0-9-]*) echo "installed cuemgr hash printed '$hash'" >&2; exit 1 ;;
  esac
  echo "installed tool started: cuemgr hash Hello = $hash"
fi

# A desktop JVM program with the installed jar and JNI library. Under a sanitizer the JVM would
# need the sanitizer's runtime preloaded (the Java tests do that), so the check is left to the
# normal build there.
jar=$prefix/share/java/cuemgr.jar
if [ -f "$jar" ] && [ -z "$run" ]; then
  if [[ $cflags == *-fsanitize=* ]]; then
    echo "Java consumer: not run under a sanitizer (the normal build runs it)"
  else
    java=${CUEMGR_JAVA:-java}
    got=$("$java" -Djava.library.path="$lib" -cp "$jar" "$consumer/Consumer.java")
    [ "$got" = "$expected" ] || { echo "Java consumer printed '$got', C consumer '$expected'" >&2; exit 1; }
    echo "Java consumer ran with the installed jar and JNI library: $got"
  fi
fi
