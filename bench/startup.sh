#!/usr/bin/env bash
# Start-up of the real game with the real Data/: time from exec to the first
# frame of the loop on screen, the steps in between, and the peak memory
# (max RSS), over several runs, on two displays:
#   offscreen  SDL's offscreen video driver with the software renderer
#   xvfb       a real X11 window on an Xvfb server started for the run
# Sound goes to SDL's dummy driver, so the mixer and the looping tune start
# as they would on a machine with a sound card.
#
#   bash bench/startup.sh [BUILD_DIR] [RUNS]     (default build-perf, 10)
#
# BUILD_DIR must hold the targets pinchwell, pinchwell-startup and
# pinchwell_startup_probe (cmake --build BUILD_DIR --target ...).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/startup_tools.sh"
startup_tools "${1:-$(dirname "${BASH_SOURCE[0]}")/../build-perf}" || exit 2
runs="${2:-10}"

# a lock directory of our own: a game being played elsewhere does not count
runtime="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

echo "== offscreen video driver, software renderer"
env -u DISPLAY PINCHWELL_TEST_LOCK_DIR="$runtime" SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software \
  SDL_AUDIODRIVER=dummy \
  "$launcher" --runs "$runs" --probe "$probe" "$game" "$root"

if command -v Xvfb >/dev/null; then
  source "$root/bench/xvfb.sh"
  start_xvfb 91 120 || exit 1
  echo
  echo "== Xvfb $DISPLAY, X11 window (the renderer the platform picks)"
  env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER DISPLAY="$DISPLAY" PINCHWELL_TEST_LOCK_DIR="$runtime" \
    SDL_AUDIODRIVER=dummy "$launcher" --runs "$runs" --probe "$probe" "$game" "$root"
fi
