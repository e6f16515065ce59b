#!/usr/bin/env bash
# The demo: what `make demo` runs, from the build directory given.
set -euo pipefail
build=${1:-build}
lgdb="$build/tools/lgdb/lgdb"
echo "== lgdb --version"; "$lgdb" --version
echo; echo "== lgdb host"; "$lgdb" host
echo; echo "== lgdb time (the forms seismologists write)"
"$lgdb" time 978350400.5 "2001-01-01 12:00:00.5" 2001-01-01T12:00:00Z "1/1/2001 12:00" \
  "2001-001 12:00" 2001001 2001/01/31 2014-03-03T110706
