#!/usr/bin/env bash
# The commands of the README:
#   bash tools/dev.sh play   installs what is missing, builds, starts the game
#   bash tools/dev.sh test   installs what is missing, builds, runs every test
#   bash tools/dev.sh windows  cross-builds the Windows program, its zip and
#                              its installer into build-windows/
# On a fresh Debian 12 machine they need nothing else; apt-get runs through
# sudo when you are not root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/deps.sh"
build="${PINCHWELL_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

windows_build="${PINCHWELL_WINDOWS_BUILD_DIR:-$root/build-windows}"

# The Windows program, its zip and its installer, cross-built.
build_windows() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$root" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPINCHWELL_WERROR="$werror" -DPINCHWELL_TESTS=ON >/dev/null
  cmake --build "$windows_build" -j"$jobs"
  (cd "$windows_build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
}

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
    pw_install_packages $PW_BUILD_PACKAGES $PW_TEST_PACKAGES $PW_WINDOWS_PACKAGES $PW_WINE_PACKAGES
    # the Windows program first: its tests under wine join the suite
    build_windows
    configure -DPINCHWELL_TESTS=ON -DPINCHWELL_BENCH=ON -DPINCHWELL_WINDOWS_BUILD="$windows_build"
    cmake --build "$build" -j"$jobs"
    cd "$build"
    ctest --output-on-failure -j"$jobs" --timeout 900
    ;;
  windows)
    pw_install_packages $PW_WINDOWS_PACKAGES
    build_windows
    ls "$windows_build"/pinchwell.exe "$windows_build"/Pinchwell-*-win64.zip "$windows_build"/Pinchwell-*-win64.exe
    ;;
  *)
    echo "usage: bash tools/dev.sh play | test | windows" >&2
    exit 2
    ;;
esac
