# Sourced by the start-up scripts (startup.sh, refused.sh): finds the game,
# pinchwell-startup and its probe in the build folder and checks that they
# and the source tree's Data/ are there. Sets root, build, game, launcher
# and probe.
#   startup_tools BUILD_DIR
startup_tools() {
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="$(cd "$1" && pwd)"
  game="$build/pinchwell"
  launcher="$build/bench/pinchwell-startup"
  probe="$build/bench/libpinchwell_startup_probe.so"
  local f
  for f in "$game" "$launcher" "$probe"; do
    [ -e "$f" ] || { echo "missing $f: build pinchwell, pinchwell-startup and pinchwell_startup_probe" >&2; return 2; }
  done
  [ -f "$root/Data/bg.png" ] || { echo "no pictures in $root/Data" >&2; return 2; }
}
