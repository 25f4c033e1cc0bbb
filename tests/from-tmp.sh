#!/bin/sh
# from-tmp.sh SOURCE BUILD PYTHON
#
# Run in the sandbox (its /tmp is private): copies the tracked files of the
# source tree SOURCE below /tmp, into a path with a blank, and runs from
# there, against the programs of BUILD, the end-to-end tests that look for
# what an installer leaves in /tmp. A checkout there is bound into every
# sandbox the tests make, and must pass neither for a leftover nor break them.
set -eu
src=$1 build=$2 python=$3
copy="/tmp/a checkout/qel"
mkdir -p "$copy"
git -c safe.directory="$src" -C "$src" ls-files -z |
    (cd "$src" && tar --null --files-from=- -cf -) | tar -xf - -C "$copy"
cd "$copy"
QEL_BUILD_DIR=$build PYTHONDONTWRITEBYTECODE=1 exec "$python" -m pytest -p no:cacheprovider \
    -ra -n 2 --basetemp="$build/pytest-from-tmp" \
    tests/e2e/test_damaged.py tests/e2e/test_cleanup.py tests/e2e/test_sandbox.py
