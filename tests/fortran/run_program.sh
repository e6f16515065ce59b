#!/usr/bin/env bash
# Usage: run_program.sh BUILD_DIR PROGRAM.f EXPECTED [GFORTRAN_FLAG...]
# Installs the build into a temporary prefix (outside the build tree, where
# the library finds only its installed data), builds the Fortran 77
# program against it with gfortran, runs it on a copy of the demo database
# and compares what it prints with EXPECTED: "c:MODE" for what the C listing (c_listing.c) prints in that
# mode, else a file.  PROGRAM.stderr beside the program, when there, holds
# lines its standard error must contain.
set -euo pipefail
build=$1
program=$2
expected=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
demo="$here/../../examples/demo"
work=$(mktemp -d "${TMPDIR:-/tmp}/lgfortran.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
cp "$demo"/demo "$demo"/demo.* "$work"/

# The sanitizer build's library needs its runtime linked into the program.
san=()
if nm -D "$prefix/lib/liblg.so" | grep __asan_init >/dev/null; then san=(-fsanitize=address,undefined); fi
link=(-L"$prefix/lib" -llg -Wl,-rpath,"$prefix/lib")

name=$(basename "$program" .f)
gfortran -std=legacy -Werror=line-truncation "${san[@]}" "$@" -I"$prefix/include/lg" "$program" \
  -o "$work/$name" "${link[@]}"
case $expected in
c:*)
  cc "${san[@]}" -I"$prefix/include" "$here/c_listing.c" -o "$work/c_listing" "${link[@]}"
  (cd "$work" && ./c_listing "${expected#c:}" > want) || { echo "the C listing failed"; exit 1; }
  ;;
*) cp "$expected" "$work/want" ;;
esac

# The C listing reads the same copy first; the programs that write run on
# their own copy.
rm -f "$work"/demo "$work"/demo.*
cp "$demo"/demo "$demo"/demo.* "$work"/
status=0
(cd "$work" && "./$name" > got 2> err) || status=$?
if [ $status -ne 0 ]; then
  echo "$name exited with $status"
  cat "$work/err"
  exit 1
fi
if ! diff -u "$work/want" "$work/got"; then
  echo "$name printed other than expected"
  cat "$work/err"
  exit 1
fi
if [ -f "${program%.f}.stderr" ]; then
  while IFS= read -r line; do
    grep -qF -- "$line" "$work/err" || { echo "missing on standard error: $line"; cat "$work/err"; exit 1; }
  done < "${program%.f}.stderr"
fi
echo "$name printed what was expected"
