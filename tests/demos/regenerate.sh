#!/usr/bin/env bash
# Records the kept demos of whole games again from their key scripts
# (tests/demos/NAME.keys, which are themselves demos of the older form:
# a seed, the keys, the end), through the program's own recorder:
#   bash tests/demos/regenerate.sh BUILD
# Each NAME.demo then says the version and the pictures and sounds it was
# recorded with, and what it came to; review the diff, and the score and
# frames of tests/kept_demos_test.cpp with it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: regenerate.sh BUILD}" && pwd)"
cd "$here/../.."  # beside Data/, which every demo names
for keys in "$here"/*.keys; do
  "$build/tests/record_demo" "$keys" "${keys%.keys}.demo" 2>/dev/null
  "$build/pinchwell" --verify "${keys%.keys}.demo"
done
