#!/usr/bin/env bash
# Usage: check_summary_test.sh SOURCE_DIR
# The last line of make check (.ci/summary) on ctest logs of each outcome:
# its words and its exit status.
set -euo pipefail
summary="$(cd "$1" && pwd)/.ci/summary"
dir=$(mktemp -d "${TMPDIR:-/tmp}/lgsummary.XXXXXX")
trap 'rm -rf "$dir"' EXIT
printf 'Test project x\n100%% tests passed, 0 tests failed out of 812\n\nTotal Test time (real) = 1 sec\n' > "$dir/ok812"
printf '100%% tests passed, 0 tests failed out of 40\n' > "$dir/ok40"
printf '99%% tests passed, 2 tests failed out of 790\n\nThe following tests FAILED:\n' > "$dir/fail2"
printf 'Test project x\n' > "$dir/stopped"
bad=0
# Expected status, expected line, then the runs (| separates the fields).
while IFS='|' read -r status expected runs; do
  # shellcheck disable=SC2086
  got=$(cd "$dir" && bash "$summary" $runs) && rc=0 || rc=$?
  if [ "$rc" != "$status" ] || [ "$got" != "$expected" ]; then
    printf 'runs %s:\n  status %s, printed: %s\n  wanted %s: %s\n' "$runs" "$rc" "$got" "$status" "$expected"; bad=1
  fi
done <<'EOT'
0|make check: all 852 tests passed (normal 812 passed; ThreadSanitizer 40 passed)|normal=ok812 ThreadSanitizer=ok40
1|make check: 2 of 1642 tests failed (normal 812 passed; sanitizers 788 of 790 passed, 2 failed; ThreadSanitizer 40 passed)|normal=ok812 sanitizers=fail2 ThreadSanitizer=ok40
1|make check: 812 tests passed, 2 runs did not finish (normal 812 passed; sanitizers not run; ThreadSanitizer not run)|normal=ok812 sanitizers=stopped ThreadSanitizer=absent
1|make check: 2 of 830 tests failed, 1 run did not finish (sanitizers 788 of 790 passed, 2 failed; ThreadSanitizer 40 passed; normal not run)|sanitizers=fail2 ThreadSanitizer=ok40 normal=stopped
EOT
exit $bad
