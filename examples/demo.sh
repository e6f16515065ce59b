#!/usr/bin/env bash
# The demo: what `make demo` runs, from the build directory given: the
# lgdb command on the shipped demo database, examples/demo/demo.
set -euo pipefail
build=${1:-build}
lgdb="$build/tools/lgdb/lgdb"
demo="$(dirname "$0")/demo/demo"

echo "== lgdb --version"; "$lgdb" --version
echo; echo "== lgdb tables $demo   (the tables of the css3.0 schema, and which this database has)"
"$lgdb" tables "$demo"
echo; echo "== lgdb schema $demo origin   (one table as the schema defines it)"
"$lgdb" schema "$demo" origin
echo; echo "== lgdb show $demo.origin orid time lat lon depth mb nass grn   (the located events)"
"$lgdb" show "$demo.origin" orid time lat lon depth mb nass grn
echo; echo "== lgdb show $demo.arrival sta chan iphase time amp per snr   (the first 15 arrivals)"
"$lgdb" show "$demo.arrival" sta chan iphase time amp per snr | sed -n '1,16p'
echo; echo "== lgdb time 1704070209.61993   (the first origin time, readable)"
"$lgdb" time 1704070209.61993
