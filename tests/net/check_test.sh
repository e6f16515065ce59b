#!/usr/bin/env bash
# The network scenarios' checker finds what it is for: on a database that
# one host filled (local locking, ids from its lastid table), logs with an
# id drawn twice, an id not above the seed, an acknowledged record the
# table lacks, or one whose key differs, each fail the check and are
# counted; the host's own log passes.
#   check_test.sh NET_CLIENT SCHEMA_DIR
set -uo pipefail
client=$1
export SCHEMA_DIR=$2
unset DBLOCKS DBIDSERVER
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '#\nschema css3.0\ndblocks local\n' >"$dir/db"
"$client" seed "$dir/db" 5000 || exit 1
"$client" run "$dir/db" 3 5 30 0 >"$dir/host.log" || exit 1
failures=0
# case: extra log lines, expected exit status, expected words of the line
while IFS='|' read -r what extra status expected; do
    printf '%b' "$extra" >"$dir/extra.log"
    line=$("$client" check "$dir/db" t 5000 1 "$dir/host.log" "$dir/extra.log" 2>/dev/null)
    rc=$?
    if [ "$rc" -ne "$status" ] || [[ "$line" != *"$expected"* ]]; then
        echo "FAIL $what: status $rc, line: $line (wanted status $status and '$expected')"
        failures=$((failures + 1))
    fi
done <<'CASES'
the host's own log||0|ids 5, duplicates 0, acknowledged 5, found 5
an id drawn twice|id 5003 0.5\n|1|ids 6, duplicates 1, acknowledged 5, found 5, longest wait 0.50 s
an id not above the seed|id 4999 0\n|1|duplicates 1
an acknowledged record the table lacks|ack 9999 3 7\n|1|acknowledged 6, found 5
an acknowledged record with another key|ack 5002 3 4\n|1|acknowledged 6, found 5
a wait before giving up|refused 18\n|0|longest wait 18.00 s
CASES
[ "$failures" -eq 0 ] && echo "net_client check: all cases pass"
[ "$failures" -eq 0 ]
