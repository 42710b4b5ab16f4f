#!/usr/bin/env bash
# Compares the dynamic symbols a built library defines with the functions its header declares.
set -euo pipefail
# Further arguments name symbols that must be defined in the library yet stay unexported.
lib=$1 header=$2
shift 2
declared=$(grep -oE '^CUEMGR_API[^(]*\b(cuemgr_[a-z0-9_]+)\(' "$header" | grep -oE 'cuemgr_[a-z0-9_]+\($' | tr -d '(' | sort -u)
# Some linkers (GNU ld behind clang) also export their own section markers; those are no
# functions of the library and are left out.
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRVi]$/ {print $3}' | sed 's/@.*//' |
           grep -vxE '__bss_start|_edata|_end|_init|_fini' | sort -u)
status=0
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
if [ -n "$extra" ]; then echo "exported but not declared:"; echo "$extra"; status=1; fi
if [ -n "$missing" ]; then echo "declared but not exported:"; echo "$missing"; status=1; fi
for sym in "$@"; do
  if ! nm --defined-only "$lib" | awk '{print $3}' | grep -qx "$sym"; then
    echo "$sym is not in the library at all, so its hiding proves nothing"; status=1
  elif echo "$exported" | grep -qx "$sym"; then
    : # already listed above as exported but not declared
  else
    echo "$sym is linked in and hidden"
  fi
done
echo "$(echo "$declared" | wc -l) declared functions checked"
exit $status
