#!/usr/bin/env bash
# `cmake --install` into a prefix of the player's choosing (one with a space
# in it, in a scratch folder):
#   prefix_test.sh BUILD_DIR SOURCE_DIR
# checks the layout, the icons, the menu entry, the software centre listing
# (read back as a distribution builds its catalog) and the launcher, then starts
# the game the way the menu entry says, from /, under Xvfb: the cabinet must
# show, and Escape must end it with exit status 0.
set -uo pipefail
build="$1" src="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/play_once.sh"

tmp="$(mktemp -d /tmp/pinchwell-prefix-test.XXXXXX)"
cleanup() { pw_stop_play; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$tmp/my games"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }

launcher="$prefix/games/pinchwell"
game="$prefix/lib/games/pinchwell/pinchwell"
datadir="$prefix/share/games/pinchwell"
app_id=org.example.pinchwell
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -x "$launcher" ] || fail "no launcher at games/pinchwell"
[ -x "$game" ] || fail "no game binary at lib/games/pinchwell/pinchwell"
[ -f "$desktop" ] || fail "no menu entry at share/applications/$app_id.desktop"
[ -f "$metainfo" ] || fail "no metainfo at share/metainfo/$app_id.metainfo.xml"
zgrep -qF "$datadir/Data/" "$prefix/share/man/man6/pinchwell.6.gz" ||
  fail "no manual page naming the data folder at share/man/man6/pinchwell.6.gz"
diff -r "$src/Data" "$datadir/Data" || fail "the installed Data/ differs from the source tree's"
echo "layout: launcher, binary, Data/, menu entry, metainfo and manual page in place"

for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/pinchwell.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  got="$(/usr/bin/identify -format '%m %wx%h' "$icon")" || fail "the ${size}x${size} icon is unreadable"
  [ "$got" = "PNG ${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
echo "icons: six PNGs of the sizes their folders say"

# The menu entry: what it is, where it runs, what it starts.
value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Name)" = Pinchwell ] || fail "Name is '$(value Name)'"
[ "$(value Icon)" = pinchwell ] || fail "Icon is '$(value Icon)'"
[ "$(value Type)" = Application ] || fail "Type is '$(value Type)'"
[ "$(value Terminal)" = false ] || fail "Terminal is '$(value Terminal)'"
[ "$(value Categories)" = "Game;ArcadeGame;" ] || fail "Categories is '$(value Categories)'"
[ "$(value Path)" = "$datadir" ] || fail "Path is '$(value Path)', not '$datadir'"
[ -n "$(value Comment)" ] || fail "no Comment"
desktop-file-validate "$desktop" || fail "the menu entry does not validate"
echo "the menu entry validates"

# The software centre listing: the metainfo and the menu entry it launches
# belong together in the installed tree ...
appstreamcli validate-tree --no-net --pedantic --no-color "$prefix" >"$tmp/tree.log" 2>&1 ||
  { cat "$tmp/tree.log"; fail "the installed tree's metainfo does not validate"; }
# ... and make a component of the catalog that a distribution composes from
# the tree (without the metainfo there is none), with the menu entry and an
# icon found for it.
appstreamcli compose --no-net --no-color --prefix=/ --origin=pinchwell \
  --result-root="$tmp/catalog" "$prefix" >"$tmp/compose.log" 2>&1 ||
  { cat "$tmp/compose.log"; fail "appstreamcli compose failed on the installed tree"; }
/usr/bin/python3 - "$tmp/catalog/share/swcatalog/xml/pinchwell.xml.gz" "$app_id" <<'PY' ||
import gzip, sys
import xml.etree.ElementTree as ET
catalog, app_id = sys.argv[1:]
# a tree without metainfo composes to an empty file
xml = gzip.open(catalog).read()
found = [c for c in ET.fromstring(xml).iter("component")
         if c.findtext("id") == app_id] if xml else []
if not found:
    sys.exit(f"no component {app_id} in the composed catalog")
c = found[0]
launch = c.findtext("launchable[@type='desktop-id']")
icons = [i.text for i in c.iter("icon")]
print(f"catalog: {app_id}, '{c.findtext('name')}', launches {launch}, icons {sorted(set(icons))}")
if launch != app_id + ".desktop" or "pinchwell" not in icons:
    sys.exit("the component lacks its menu entry or its icon")
PY
  fail "the composed catalog does not list the game"

# Outside the usual PATH the entry names the launcher in full, quoted for
# the space (the desktop entry's quoting is the shell's for such a path).
mapfile -t exec_argv < <(/usr/bin/python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.argv[1])))' "$(value Exec)")
[ "${#exec_argv[@]}" = 1 ] && [ "${exec_argv[0]}" = "$launcher" ] ||
  fail "Exec is '$(value Exec)', not the launcher"

# The launcher hands the game's exit status back: with no display to open
# the game gives up with its own status, the same as when started directly.
direct=0
(cd "$datadir" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
  XDG_RUNTIME_DIR="$tmp" PINCHWELL_TEST_LOCK_DIR="$tmp" "$game") >/dev/null 2>&1 || direct=$?
through=0
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
  XDG_RUNTIME_DIR="$tmp" PINCHWELL_TEST_LOCK_DIR="$tmp" "$launcher") >/dev/null 2>&1 || through=$?
echo "without a display: the game exits $direct, through the launcher $through"
[ "$direct" != 0 ] || fail "the game exited 0 without a display: nothing to compare"
[ "$through" = "$direct" ] || fail "the launcher turned exit status $direct into $through"

# Chosen from the menu: the entry's command, started from / (the launcher
# enters the data folder itself, whatever the menu does with Path).
pw_play_once / "$datadir/Data/bg.png" "$tmp/play" "${exec_argv[@]}" ||
  fail "the installed game did not play"
echo "PASS"
