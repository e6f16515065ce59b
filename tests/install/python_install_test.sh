#!/usr/bin/env bash
# Usage: python_install_test.sh BUILD_DIR BUILT VERSION DEMO_DIR CHECK_PY [PYTHON PACKAGE_DIR]
# Installs the build into a temporary prefix, then into one inside the build
# directory, and then moves the first: each time the installed Python package
# imports and reads the demo in an empty environment (PATH and PYTHONPATH
# only), through the installed library and its schemas (installed_package.py).
# BUILT is what the configure found: OFF (no Python headers or pybind11, or a
# sanitizer build) skips, and then an installed package would be an error.
set -euo pipefail
build=$1
built=$2
version=$3
demo=$4
check=$5
python=${6:-}
package_dir=${7:-}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lgpyinstall.XXXXXX")
inside=
trap 'rm -rf "$tmp" ${inside:+"$inside"}' EXIT

if [ "$built" != ON ]; then
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  if [ -n "$(find "$tmp/prefix" -name '_liblg*.so' -print -quit)" ]; then
    echo "the configure found no Python package to build, yet the install holds one"; exit 1
  fi
  echo "skipped: the Python package is not built here (no Python headers or pybind11, or a sanitizer build)"
  exit 0
fi

cp -r "$demo" "$tmp/demo"

# run_installed PREFIX: the import and the read, with nothing else set.
run_installed() {
  local prefix=$1 pkg=$1/$package_dir
  for f in "$pkg/liblg/__init__.py" "$pkg/liblg/_relation.py"; do
    [ -f "$f" ] || { echo "missing after install: ${f#"$prefix"/}"; return 1; }
  done
  local modules=("$pkg"/liblg/_liblg*.so)
  [ -f "${modules[0]}" ] || { echo "missing after install: $package_dir/liblg/_liblg*.so"; return 1; }
  # A run path relative to the module, never the build tree's.
  local runpath
  runpath=$(readelf -d "${modules[0]}" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  case "$runpath" in
    '$ORIGIN/'*) ;;
    *) echo "the installed module's run path is '$runpath', not one relative to \$ORIGIN"; return 1 ;;
  esac
  (cd "$tmp" && env -i PATH="$prefix/bin:/usr/bin:/bin" PYTHONPATH="$pkg" \
     "$python" "$check" "$prefix" "$version" "$tmp/demo/demo")
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
run_installed "$tmp/prefix"

# The installed tree moved elsewhere still finds its library and schemas.
mv "$tmp/prefix" "$tmp/moved"
run_installed "$tmp/moved"

# A prefix inside the build directory: the installed library reads its own
# schemas only, not the source tree's as the build's library does.
inside=$(mktemp -d "$build/lgpyinside.XXXXXX")
cmake --install "$build" --prefix "$inside" >/dev/null
run_installed "$inside"
