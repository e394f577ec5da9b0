#!/usr/bin/env bash
# The tree configures afresh, tests and benchmarks included, without one
# warning CMake keeps for a project's own developers (a construct it cannot
# apply, a policy left unset): each is made an error, and what CMake said
# is shown.
#   check_configure.sh SOURCE_DIR CMAKE
set -uo pipefail
src="$1" cmake="${2:-cmake}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/pinchwell-configure.XXXXXX")" || exit 1
trap 'rm -rf "$scratch"' EXIT
if "$cmake" -S "$src" -B "$scratch/build" -Wdev -Werror=dev -DPINCHWELL_TESTS=ON \
    -DPINCHWELL_BENCH=ON >"$scratch/log" 2>&1; then
  echo "the tree configures without a developer warning"
  exit 0
fi
grep -A12 -E '^CMake (Error|Warning)' "$scratch/log" || tail -20 "$scratch/log"
exit 1
