#!/bin/sh
# Installs the Python package into a virtual environment of the build tree
# and runs its unittest suite there:
#   run_tests.sh OUT SOURCE [--install-only]
# OUT holds the environment (OUT/venv, made from TAVEX_PYTHON3, by default
# /usr/bin/python3, with the system's packages) and the extension's own
# build tree (OUT/extension, kept from one run to the next); SOURCE is the
# suite's source tree. pip builds from SOURCE/python without a download.
set -eu
out=$1
src=$2
py=${TAVEX_PYTHON3:-/usr/bin/python3}
mkdir -p "$out"
if [ ! -x "$out/venv/bin/python" ]; then
  "$py" -m venv --system-site-packages "$out/venv"
fi
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
TAVEX_CMAKE_BUILD_DIR="$out/extension" "$out/venv/bin/python" -m pip install --no-build-isolation --no-index \
  --quiet "$src/python"
[ "${3:-}" = --install-only ] && exit 0
# From outside the source tree, so that the installed package is the one
# imported.
cd "$out"
exec "$out/venv/bin/python" -m unittest discover -s "$src/python/tests" -t "$src/python/tests" -v
