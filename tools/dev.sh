#!/usr/bin/env bash
# The commands of the README:
#   bash tools/dev.sh play      installs what is missing, builds, starts the game
#   bash tools/dev.sh test      installs what is missing, builds, runs every test
#   bash tools/dev.sh windows   cross-builds the Windows program, its zip and
#                               its installer into build-windows/
#   bash tools/dev.sh web       builds the browser version: build-web/site/
#   bash tools/dev.sh web-play  builds it and serves it on 127.0.0.1
# On a fresh Debian 12 machine they need nothing else; apt-get runs through
# sudo when you are not root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/deps.sh"
build="${PINCHWELL_BUILD_DIR:-$root/build}"
windows_build="${PINCHWELL_WINDOWS_BUILD_DIR:-$root/build-windows}"
webbuild="${PINCHWELL_WEB_BUILD_DIR:-$root/build-web}"
jobs="$(nproc 2>/dev/null || echo 2)"
# Some of Data/'s file names are Japanese: the archivers that pack them (the
# Windows zip) read names only in a UTF-8 locale, and a bare login (POSIX)
# has none.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then export LC_ALL=C.UTF-8; fi

werror() {
  if [ "${CI:-}" = "true" ]; then echo ON; else echo OFF; fi
}

# The Windows program, its zip and its installer, cross-built.
build_windows() {
  cmake -S "$root" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPINCHWELL_WERROR="$(werror)" -DPINCHWELL_TESTS=ON >/dev/null
  cmake --build "$windows_build" -j"$jobs"
  (cd "$windows_build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
}

# The browser version, as a static site in $webbuild/site. (Debian's emcc
# finds its JavaScript parser only through NODE_PATH.)
web_site() {
  NODE_PATH=/usr/share/nodejs emcmake cmake -S "$root" -B "$webbuild" -DCMAKE_BUILD_TYPE=Release \
    -DPINCHWELL_WERROR="$(werror)" >/dev/null
  cmake --build "$webbuild" --target site -j"$jobs"
}

configure() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINCHWELL_WERROR="$(werror)" "$@"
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
    # shellcheck disable=SC2046
    pw_install_packages $PW_BUILD_PACKAGES $PW_TEST_PACKAGES $PW_WINDOWS_PACKAGES $PW_WINE_PACKAGES \
      $PW_WEB_PACKAGES $PW_WEB_TEST_PACKAGES $(pw_npm_package)
    # the Windows program and the site first: their tests join the suite
    build_windows
    web_site
    (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    configure -DPINCHWELL_TESTS=ON -DPINCHWELL_BENCH=ON -DPINCHWELL_WINDOWS_BUILD="$windows_build" \
      -DPINCHWELL_WEB_SITE="$webbuild/site"
    cmake --build "$build" -j"$jobs"
    cd "$build"
    ctest --output-on-failure -j"$jobs" --timeout 900
    ;;
  windows)
    pw_install_packages $PW_WINDOWS_PACKAGES
    build_windows
    ls "$windows_build"/pinchwell.exe "$windows_build"/Pinchwell-*-win64.zip "$windows_build"/Pinchwell-*-win64.exe
    ;;
  web)
    pw_install_packages $PW_WEB_PACKAGES
    web_site
    echo "The site is in $webbuild/site: put that folder on any static web host."
    ;;
  web-play)
    pw_install_packages $PW_WEB_PACKAGES
    web_site
    port="${PINCHWELL_WEB_PORT:-8000}"
    echo "Pinchwell is at http://127.0.0.1:$port/ (Ctrl+C stops serving it)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$webbuild/site"
    ;;
  *)
    echo "usage: bash tools/dev.sh play | test | windows | web | web-play" >&2
    exit 2
    ;;
esac
