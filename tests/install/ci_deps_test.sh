#!/usr/bin/env bash
# Usage: ci_deps_test.sh SOURCE_DIR
# .ci/deps names the sanitizer runtime of the clang it finds, whatever its
# version, and the release's default one when there is no clang yet.
set -euo pipefail
deps="$1/.ci/deps"
fake=$(mktemp -d "${TMPDIR:-/tmp}/lgdeps.XXXXXX")
trap 'rm -rf "$fake"' EXIT
mkdir "$fake/none" "$fake/clang19"
printf '#!/bin/sh\necho 19.1.7\n' > "$fake/clang19/clang"
chmod +x "$fake/clang19/clang"
bad=0
# PATH, then the runtime package expected.
while read -r path expected; do
  got=$(env PATH="$path" /bin/bash "$deps" --list | /bin/grep '^libclang-rt' || true)
  if [ "$got" != "$expected" ]; then
    echo "with PATH=$path: .ci/deps names '$got', not '$expected'"; bad=1
  fi
done <<EOT
$fake/none libclang-rt-dev
$fake/clang19:/usr/bin:/bin libclang-rt-19-dev
EOT
# The clang of this machine: its runtime is the one named, and installed.
if command -v clang >/dev/null; then
  want="libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
  got=$(bash "$deps" --list | grep '^libclang-rt')
  [ "$got" = "$want" ] || { echo "this machine's clang wants $want, .ci/deps names $got"; bad=1; }
  dpkg-query -W -f='${Status}' "$got" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "$got is named but not installed"; bad=1; }
fi
exit $bad
