#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR PROG.c CHECK_EXPORTS
set -euo pipefail
build=$1
prog=$2
check_exports=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lginstall.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/lg/db.h include/lg/host.h include/lg/api.h include/lg/fortran.h include/lg/lg.inc lib/liblg.so lib/pkgconfig/lg.pc bin/lgdb bin/lgidd bin/lggen share/lg/schemas; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# The sanitizer build's library needs its runtime in the program too.
extra=()
if nm -D "$prefix/lib/liblg.so" | grep __asan_init >/dev/null; then extra=(-fsanitize=address,undefined); fi
cc "${extra[@]}" "$prog" -o "$prefix/prog" $(pkg-config --cflags --libs lg)
# The installed library exports what the installed headers declare.
"$check_exports" "$prefix/lib/liblg.so" cc "$prefix/include"
# No descriptor and no SCHEMA_DIR: the installed css3.0 is the default.
# The unload hook runs as the program ends and closes the database.
if ! (cd "$prefix" && env -u SCHEMA_DIR -u SCHEMA_DEFAULT ./prog "$prefix/nodb" 2>"$prefix/prog.err"); then
  cat "$prefix/prog.err"
  exit 1
fi
grep -qx '_fini executed' "$prefix/prog.err" || { echo "no unload hook at exit:"; cat "$prefix/prog.err"; exit 1; }
# The installed command runs too, from its installed place.
"$prefix/bin/lgdb" --version
"$prefix/bin/lgidd" --help >/dev/null
# So does the generator, whose database the installed lgdb reads.
"$prefix/bin/lggen" --origins 2 --seed 3 "$prefix/made/db" >/dev/null
[ "$("$prefix/bin/lgdb" count "$prefix/made/db.origin")" = 2 ] || { echo "installed lggen made no 2 origins"; exit 1; }
# A prefix inside the build directory: the library installed there reads
# its own schemas only, not the source tree's as well (every relation would
# come twice).
inside=$(mktemp -d "$build/lginside.XXXXXX")
trap 'rm -rf "$prefix" "$inside"' EXIT
cmake --install "$build" --prefix "$inside" >/dev/null
"$inside/bin/lgdb" create "$inside/empty" --schema css3.0 >/dev/null
if ! env -u SCHEMA_DIR -u SCHEMA_DEFAULT "$inside/bin/lgdb" tables "$inside/empty" >/dev/null 2>"$inside/tables.err" ||
   [ -s "$inside/tables.err" ]; then
  echo "a library installed inside the build directory:"; cat "$inside/tables.err"; exit 1
fi
