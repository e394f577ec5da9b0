#!/usr/bin/env bash
# The two commands of the README:
#   bash tools/dev.sh play   installs what is missing, builds, starts the game
#   bash tools/dev.sh test   installs what is missing, builds, runs every test
# On a fresh Debian 12 machine they need nothing else; apt-get runs through
# sudo when you are not root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/deps.sh"
build="${PINCHWELL_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

configure() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINCHWELL_WERROR="$werror" "$@"
}

case "${1:-}" in
  play)
    pw_install_packages $PW_BUILD_PACKAGES
    configure -DPINCHWELL_TESTS=OFF -DPINCHWELL_BENCH=OFF >/dev/null
    cmake --build "$build" --target pinchwell -j"$jobs"
    # the game finds its pictures and sounds through ./Data
    cd "$root"
    exec "$build/pinchwell"
    ;;
  test)
    pw_install_packages $PW_BUILD_PACKAGES $PW_TEST_PACKAGES
    configure -DPINCHWELL_TESTS=ON -DPINCHWELL_BENCH=ON
    cmake --build "$build" -j"$jobs"
    cd "$build"
    ctest --output-on-failure -j"$jobs" --timeout 900
    ;;
  *)
    echo "usage: bash tools/dev.sh play | test" >&2
    exit 2
    ;;
esac
