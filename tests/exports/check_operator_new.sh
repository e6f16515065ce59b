#!/usr/bin/env bash
# Usage: check_operator_new.sh LIBRARY
# LIBRARY allocates through its own operator new and delete, so it must
# import none of their forms: an import means some of its code still
# throws std::bad_alloc out through a C entry point when memory runs out.
set -euo pipefail
lib=$1
imports=$(nm -D --undefined-only "$lib")
found=$(awk '$NF ~ /^_Z(nw|na|dl|da)/ { print $NF }' <<< "$imports")
if [ -n "$found" ]; then
  echo "$lib imports operator new or delete:"
  if command -v c++filt >/dev/null; then c++filt <<< "$found"; else echo "$found"; fi
  exit 1
fi
echo "$lib imports no operator new or delete"
