#!/usr/bin/env bash
# Usage: run.sh BUILD_DIR -- runs every benchmark binary built there, then,
# when valgrind is installed, counts the instructions per record of the
# scan benchmark's passes (a count repeatable on a shared machine), then,
# when the Python package is built and the system interpreter has numpy
# and pandas, times to_pandas against read_fwf and the C floor
# (python_columns.py), then lgdb sql and export beside the sqlite3 shell
# (lgdb_sql.py), lgdb merge beside the sqlite3 shell (lgdb_merge.py),
# lgdb show printing to a file beside the sqlite3 shell
# printing the same rows (lgdb_show.py), lgdb show over a three-way join
# with a condition beside it (lgdb_show_join.py), then lgdb's commands
# beside the sqlite3 shell, DuckDB and the plain loop as whole processes
# (peers.py, which says what it lacks).
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
    # Its ratios are of medians: several runs of each pass.
    bench_scan) "$b" --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true ;;
    *) "$b" --benchmark_min_time=0.2 ;;
  esac
done
[ $found -eq 1 ] || echo "no benchmarks built (is Google Benchmark installed?)"

scan="$build/bench/bench_scan"
if [ -x "$scan" ] && [ -x "$build/examples/lggen" ] && command -v valgrind >/dev/null &&
   command -v callgrind_annotate >/dev/null; then
  echo "== bench_scan instructions per record (callgrind, one thread, table mapped and warm)"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  "$build/examples/lggen" --origins 20000 "$tmp/s" >/dev/null
  records=$(valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" "$scan" --instructions "$tmp/s" 2>/dev/null |
            awk '/^records/ {print $2}')
  floor=$(awk '/^totals:/ {print $2}' "$tmp/cg.1")
  pass=$(awk '/^totals:/ {print $2}' "$tmp/cg.2")
  loop=$(callgrind_annotate --inclusive=yes "$tmp/cg.2" 2>/dev/null |
         awk '/lg_views::scan_records/ && !seen {gsub(",", "", $1); print $1; seen = 1}')
  awk -v n="$records" -v f="$floor" -v p="$pass" -v l="${loop:-0}" 'BEGIN {
    printf "  records %d\n", n
    printf "  floor, one thread             %8.1f instructions per record\n", f / n
    printf "  scan loop inside dbsubset     %8.1f   (%.2f x floor)\n", l / n, l / f
    printf "  dbsubset, whole call          %8.1f   (%.2f x floor)\n", p / n, p / f
  }'
fi

if [ -d "$build/python/liblg" ] && [ -x "$build/bench/bench_columns" ] && [ -x "$build/examples/lggen" ] &&
   /usr/bin/python3 -c 'import numpy, pandas' 2>/dev/null; then
  echo "== python_columns"
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/python_columns.py" "$build"
fi

# lgdb's SQL commands as whole processes beside the sqlite3 shell, when lgdb
# was built with them.
if [ -x "$build/tools/lgdb/lgdb" ] && "$build/tools/lgdb/lgdb" help sql >/dev/null 2>&1 && command -v sqlite3 >/dev/null &&
   [ -x "$build/examples/lggen" ]; then
  echo "== lgdb_sql"
  python3 "$(dirname "$0")/lgdb_sql.py" "$build"
fi

# lgdb merge of a generated catalogue into an empty database as a whole
# process, beside the sqlite3 shell inserting the same rows under the same
# unique keys in one transaction.
if [ -x "$build/tools/lgdb/lgdb" ] && command -v sqlite3 >/dev/null && [ -x "$build/examples/lggen" ]; then
  echo "== lgdb_merge"
  python3 "$(dirname "$0")/lgdb_merge.py" "$build"
fi
# lgdb show as a whole process beside the sqlite3 shell, both printing to a file.
if [ -x "$build/tools/lgdb/lgdb" ] && command -v sqlite3 >/dev/null && [ -x "$build/examples/lggen" ]; then
  echo "== lgdb_show"
  python3 "$(dirname "$0")/lgdb_show.py" "$build"
fi
if [ -x "$build/tools/lgdb/lgdb" ] && command -v sqlite3 >/dev/null && [ -x "$build/examples/lggen" ] &&
   "$build/tools/lgdb/lgdb" help export >/dev/null 2>&1; then
  echo "== lgdb_show_join"
  python3 "$(dirname "$0")/lgdb_show_join.py" "$build"
fi

# lgdb show, count and the join as whole processes beside their peers.
echo "== peers"
python3 "$(dirname "$0")/peers.py" "$build"
