#!/usr/bin/env bash
# The game in a real X11 window under Xvfb, run by Valgrind's memcheck from
# start to Escape, with a coin, a crane move and a lowering in between.
# Prints every leak Valgrind finds, split into those whose allocation passed
# through the game or the platform layer (game/, platform/) and the rest,
# and exits 1 when a definite or indirect leak is of the first kind.
#
#   bash bench/leakcheck.sh [BUILD_DIR]     (default build-perf)
#
# Needs valgrind, Xvfb, xdotool and python3 (tools/deps.sh, test packages).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build-perf}" && pwd)"
game="$build/pinchwell"
[ -x "$game" ] || { echo "missing $game" >&2; exit 2; }
for tool in valgrind Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb=""
vg=""
cleanup() {
  [ -n "$vg" ] && kill "$vg" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/bench/xvfb.sh"
start_xvfb 121 160 || exit 1

# the game reads ./Data; its one-copy lock goes in a directory of its own
cd "$root"
PINCHWELL_TEST_LOCK_DIR="$work" SDL_AUDIODRIVER=dummy \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all --num-callers=40 --child-silent-after-fork=yes \
  --xml=yes --xml-file="$work/memcheck.%p.xml" --log-file="$work/valgrind.%p.log" "$game" &
vg=$!

x() { timeout 20 xdotool "$@"; }
window="$(x search --sync --onlyvisible --name Pinchwell | head -n1)" || {
  echo "the window never appeared" >&2; cat "$work"/valgrind.*.log >&2; exit 1; }
started=$(date +%s)
sleep 5                                  # the first frames, slow under Valgrind
x key F5; sleep 2                        # a coin: a credit and the coin effect
x keydown z; sleep 4; x keyup z; sleep 1 # the crane moves right
x keydown x; sleep 4; x keyup x          # the claw lowers, then closes
sleep 10
x key Escape
set +e
wait "$vg"
rc=$?
vgpid=$vg
set -e
vg=""
echo "window $window on $DISPLAY; played $(( $(date +%s) - started )) s under Valgrind; exit status $rc"

# the game's own report (a child it forks before exec has one too)
python3 - "$work/memcheck.$vgpid.xml" "$root" <<'PY'
import sys
import xml.etree.ElementTree as ET

path, root = sys.argv[1], sys.argv[2]
ours_dirs = (root + "/game", root + "/platform")
# the allocator and the C++ runtime's wrappers around it
allocators = ("malloc", "calloc", "realloc", "memalign", "posix_memalign", "aligned_alloc",
              "operator new", "strdup", "strndup", "std::", "__gnu_cxx::", "__gconv")

def ours(f):
    return (f.findtext("dir") or "").startswith(ours_dirs)

def where(f):
    place = f.findtext("file")
    place = "%s:%s" % (place, f.findtext("line")) if place else (f.findtext("obj") or "?")
    return "%s (%s)" % (f.findtext("fn") or "?", place)

tree = ET.parse(path)
totals = {}
made, reached = [], []
errors = 0
for err in tree.getroot().iter("error"):
    kind = err.findtext("kind")
    if not kind.startswith("Leak_"):
        errors += 1
        print("memcheck error:", kind, err.findtext("what") or "")
        continue
    xw = err.find("xwhat")
    nbytes = int(xw.findtext("leakedbytes"))
    nblocks = int(xw.findtext("leakedblocks"))
    frames = err.find("stack").findall("frame")
    t = totals.setdefault(kind, [0, 0])
    t[0] += nbytes
    t[1] += nblocks
    # who asked for the memory: the first frame past the allocator
    caller = next((f for f in frames if not (f.findtext("fn") or "").startswith(allocators)), None)
    entry = (kind, nbytes, nblocks, frames)
    if caller is not None and ours(caller):
        made.append(entry)
    elif any(ours(f) for f in frames):
        reached.append(entry)

def show(title, entries, kinds):
    entries = [e for e in entries if e[0] in kinds]
    print("\n%s: %d" % (title, len(entries)))
    for kind, b, n, frames in entries:
        print("  %s, %d bytes in %d blocks:" % (kind, b, n))
        for f in frames[:14]:
            print("     " + where(f))

print("all leaks, by kind:")
for kind, (b, n) in sorted(totals.items()):
    print("  %-22s %8d bytes in %5d blocks" % (kind, b, n))
lost = ("Leak_DefinitelyLost", "Leak_IndirectlyLost", "Leak_PossiblyLost")
show("lost blocks the game or the platform layer allocated itself", made, lost)
show("still-reachable blocks the game or the platform layer allocated itself "
     "(kept for the whole run, freed by the system at exit)", made, ("Leak_StillReachable",))
show("lost blocks a library allocated inside a call from the game or the platform layer", reached, lost)
print("\nmemcheck errors other than leaks: %d" % errors)
bad = [e for e in made if e[0] in ("Leak_DefinitelyLost", "Leak_IndirectlyLost")]
print("definite or indirect leaks of the game or the platform layer: %d" % len(bad))
sys.exit(1 if bad or errors else 0)
PY
