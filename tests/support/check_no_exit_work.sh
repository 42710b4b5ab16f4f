#!/usr/bin/env bash
# Fails when the shared library registers work for exit: a static with a destructor makes the
# compiler register it through __cxa_atexit (or atexit) when the library is loaded.
#   check_no_exit_work.sh <libcuemgr.so> [nm [objdump]]   (the toolchain's own, for a cross build)
set -euo pipefail
lib=$1
nm=${2:-nm}
objdump=${3:-objdump}
imports=$("$nm" -D --undefined-only "$lib")
found=$(printf '%s\n' "$imports" | awk '{print $NF}' | sed 's/@.*//' |
        grep -E '^(__cxa_atexit|atexit|__cxa_thread_atexit(_impl)?)$' || true)
if [ -n "$found" ]; then
  echo "$lib registers exit-time work through: $found"
  echo "callers:"
  "$objdump" -d --no-show-raw-insn "$lib" | awk '/^[0-9a-f]+ <.*>:$/ {fn=$2} /(call|jmp).*<(__cxa_atexit|atexit)@/ && fn !~ /@plt/ {print "  " fn}' | sort -u
  exit 1
fi
echo "no exit-time registration in $lib"
