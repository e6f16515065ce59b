#!/usr/bin/env bash
# Usage: man_pages_test.sh BUILD_DIR
# The installed commands made from their --help (lgidd, lggen) have a man
# page each, under their own names: it renders without a warning, under the
# help's headings, and shows every option the installed command's --help
# names, on a line of its own.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lgman.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bad=0
for command in lgidd lggen; do
  page="$prefix/share/man/man1/$command.1"
  [ -x "$prefix/bin/$command" ] || { echo "no installed bin/$command"; bad=1; continue; }
  [ -f "$page" ] || { echo "no installed man page of $command"; bad=1; continue; }
  help=$("$prefix/bin/$command" --help)
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$command.1 renders with warnings: $warnings"; bad=1; }
  shown=$(groff -man -Tutf8 -P-cbou -rLL=200n "$page" 2>/dev/null | sed 's/^ *//; s/ *$//')
  head -n 1 <<<"$shown" | grep -q "^${command^^}(1)" || { echo "$command.1 is not headed ${command^^}(1)"; bad=1; }
  # The headings and the option lines of the help, each a line of the page.
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$shown" || { echo "$command.1 lacks the line '$line' of $command --help"; bad=1; }
  done < <(grep -E '^[A-Z][A-Z ]*$|^    -' <<<"$help" | sed 's/^ *//')
done
exit $bad
