#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY CC INCLUDE_DIR
# The dynamic symbols LIBRARY defines must be exactly the functions and
# objects that the public headers in INCLUDE_DIR/lg declare: an internal
# that leaks out fails, and so does a public call that is not exported.
set -euo pipefail
lib=$1
cc=$2
include=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lgexports.XXXXXX")
trap 'rm -rf "$work"' EXIT

# What the headers declare, read from the preprocessed text as a C
# program sees it (every public header, so a new one is covered too).
for h in "$include"/lg/*.h; do echo "#include <lg/$(basename "$h")>"; done > "$work/all.c"
"$cc" -E -std=c99 -I"$include" "$work/all.c" \
  | awk -v dir="$include/lg/" -f "$here/declared_names.awk" | sort -u > "$work/declared"
# What the library exports (versioned names without their version).
nm -D --defined-only "$lib" | awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }' | sort -u > "$work/exported"

# Instrumented builds add names of their own: AddressSanitizer an ODR
# indicator for every exported object (one for a public object is no leak
# of its own), the fuzzer's coverage the bounds of its sections.
comm -23 "$work/exported" "$work/declared" \
  | awk 'NR == FNR { public[$0] = 1; next }
         /^__(start|stop)___sancov_/ { next }
         { name = $0; sub(/^__odr_asan[._]/, "", name) }
         name == $0 || !(name in public)' "$work/declared" - > "$work/leaked"
comm -13 "$work/exported" "$work/declared" > "$work/missing"
status=0
if [ -s "$work/leaked" ]; then
  echo "exported by $lib but declared in no public header:"
  if command -v c++filt >/dev/null; then c++filt < "$work/leaked"; else cat "$work/leaked"; fi
  status=1
fi
if [ -s "$work/missing" ]; then
  echo "declared in a public header but not exported by $lib:"
  cat "$work/missing"
  status=1
fi
[ $status -eq 0 ] && echo "$lib exports the $(wc -l < "$work/declared") names of the public headers and nothing else"
exit $status
