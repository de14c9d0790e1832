#!/usr/bin/env bash
# Compiler launcher for build-cost.sh: runs one compile and appends
# "user system wall object" to the file named by KYR_TU_TIMES.
out="?"
prev=""
for a in "$@"; do
  if [ "$prev" = "-o" ]; then out="$a"; fi
  prev="$a"
done
t="$(mktemp)"
/usr/bin/time -f "%U %S %e" -o "$t" "$@"
rc=$?
if [ -n "${KYR_TU_TIMES:-}" ]; then
  printf '%s %s\n' "$(tail -n 1 "$t")" "$out" >> "$KYR_TU_TIMES"
fi
rm -f "$t"
exit $rc
