#!/usr/bin/env bash
# Usage: installed_readme_test.sh BUILD_DIR
# The README installed as share/lg/README.md speaks of what the install
# holds: every path it quotes (`a/b`, `x.asc`) is a file or folder of the
# installed tree, found from share/lg, from the prefix, or by its name in
# the install. The Python package's folder is there only when it was built.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lgreadme.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
readme="$prefix/share/lg/README.md"
[ -f "$readme" ] || { echo "no share/lg/README.md installed"; exit 1; }
bad=0 checked=0
while IFS= read -r quoted; do
  case $quoted in
    *python3*) continue ;;
    */*|*.asc|*.txt|*.nd|*.attributes|*.h|*.inc|*.so|*.pc) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  path=${quoted%/}
  if [ -e "$prefix/share/lg/$path" ] || [ -e "$prefix/$path" ] || [ -e "$prefix/lib/$path" ] ||
     [ -n "$(find "$prefix" -name "$path" -print -quit)" ]; then
    continue
  fi
  echo "share/lg/README.md speaks of $quoted, which the install does not hold"; bad=1
done < <(grep -o '`[^` ]*`' "$readme" | tr -d '`' | sort -u)
[ "$checked" -gt 5 ] || { echo "share/lg/README.md quotes only $checked paths: is it the installed README?"; bad=1; }
exit $bad
