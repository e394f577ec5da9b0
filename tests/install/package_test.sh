#!/usr/bin/env bash
# The Debian package as a player gets it:
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
# builds pinchwell_VERSION_ARCH.deb with CPack, checks its name, Depends,
# Recommends and files, its hardening and what lintian --pedantic says of
# it, installs it on this machine with apt-get (root only: CI runs as
# root), finds it the way
# software centres do, types `pinchwell` in / under Xvfb and sees the
# cabinet, quits with Escape and exit status 0, then purges the package and
# checks that nothing it installed is left, nor listed.
#
# It changes the machine's package set while it runs: a pinchwell package
# installed before is replaced by this build's and purged at the end like
# any other. Without root it checks the package and skips the install (77).
set -uo pipefail
build="$1" src="$2" version="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/play_once.sh"

tmp="$(mktemp -d /tmp/pinchwell-package-test.XXXXXX)"
installed_by_us=0
cleanup() {
  pw_stop_play
  if [ "$installed_by_us" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 pinchwell \
      >>"$tmp/apt.log" 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One install test on the machine at a time, whatever build tree it is from.
exec 9>/tmp/pinchwell-install-test.lock
flock -w 600 9 || fail "another install test held the lock for 10 minutes"

# --- the package -----------------------------------------------------------
chmod 755 "$tmp"  # apt reads the .deb as its own user
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
arch="$(dpkg --print-architecture)"
deb="$tmp/pkg/pinchwell_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$tmp/pkg"; fail "no $(basename "$deb") was made"; }
echo "built $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = pinchwell ] || fail "the package is not named pinchwell"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# the package names alone, one a line, versions and alternatives aside
echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' >"$tmp/depends"
for need in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 \
    libfontconfig1 fonts-ipafont-gothic libc6 libstdc++6; do
  grep -qxF "$need" "$tmp/depends" || fail "Depends lacks $need"
done
# the title bar of the game's window on Wayland
recommends="$(dpkg-deb -f "$deb" Recommends)"
echo "Recommends: $recommends"
case "$recommends" in
  libdecor-0-plugin-1-cairo*) ;;
  *) fail "Recommends does not start with libdecor-0-plugin-1-cairo" ;;
esac

dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' >"$tmp/contents"
app_id=org.example.pinchwell
for path in ./usr/games/pinchwell ./usr/lib/games/pinchwell/pinchwell \
    "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/man/man6/pinchwell.6.gz \
    ./usr/share/games/pinchwell/Data/bg.png "./usr/share/games/pinchwell/Data/color drop.mp3" \
    ./usr/share/games/pinchwell/Data/エラー4.wav; do
  grep -qxF "$path" "$tmp/contents" || fail "the package lacks $path"
done
for size in 16 32 48 64 128 256; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/pinchwell.png" "$tmp/contents" ||
    fail "the package lacks the ${size}x${size} icon"
done
# Every file of Data/ is in it, and nothing of the build tree leaked in.
(cd "$src/Data" && find . -type f | sed 's|^\./|./usr/share/games/pinchwell/Data/|') |
  sort >"$tmp/data-wanted"
grep -F './usr/share/games/pinchwell/Data/' "$tmp/contents" | grep -v '/$' | sort >"$tmp/data-got"
diff "$tmp/data-wanted" "$tmp/data-got" || fail "the package's Data/ is not the source tree's"
if grep -E '/tmp/|_CPack_Packages|build' "$tmp/contents"; then
  fail "build paths in the package"
fi
dpkg-deb -x "$deb" "$tmp/root"
grep -qF -e _CPack_Packages -e "$tmp" -e "$build" "$tmp/root/usr/games/pinchwell" \
  "$tmp/root/usr/share/applications/$app_id.desktop" &&
  fail "the launcher or menu entry names the build's staging folder"
grep -qxF "cd '/usr/share/games/pinchwell' || {" "$tmp/root/usr/games/pinchwell" ||
  fail "the packaged launcher does not enter /usr/share/games/pinchwell"
desktop-file-validate "$tmp/root/usr/share/applications/$app_id.desktop" ||
  fail "the menu entry does not validate"
echo "the menu entry validates"
# The packaged game is hardened as Debian builds its games.
bash "$here/hardening_test.sh" "$tmp/root/usr/lib/games/pinchwell/pinchwell" ||
  fail "the packaged game is not hardened"
# Debian's own checks of a package, the pedantic ones too: not one tag.
# (Its own notes, such as the one about running as root, go to stderr.)
lintian --pedantic --fail-on error,warning,info,pedantic "$deb" >"$tmp/lintian.log" \
  2>"$tmp/lintian.err" || { cat "$tmp/lintian.log" "$tmp/lintian.err"; fail "lintian failed"; }
[ -s "$tmp/lintian.log" ] && { cat "$tmp/lintian.log"; fail "lintian --pedantic tags the package"; }
echo "lintian --pedantic: no tags"

if [ "$(id -u)" != 0 ]; then
  echo "not root: the package was checked but not installed"
  exit 77
fi

# --- installed on the machine ------------------------------------------------
if dpkg-query -W -f='${Status}\n' pinchwell 2>/dev/null | grep -q 'ok installed'; then
  echo "note: a pinchwell package was installed already; it is replaced, then purged"
fi
installed_by_us=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --reinstall \
  --allow-downgrades -o DPkg::Lock::Timeout=120 "$deb" >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; fail "apt-get install $(basename "$deb") failed"; }
dpkg-query -W -f='${Status} ${Version}\n' pinchwell | grep -qx "install ok installed $version" ||
  fail "dpkg does not list pinchwell $version as installed"
dpkg-query -L pinchwell >"$tmp/owned"
echo "installed: $(wc -l <"$tmp/owned") paths"

# Typed by name in / with a player's PATH (Debian's has /usr/games).
found="$(cd / && PATH="/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games" command -v pinchwell)"
[ "$found" = /usr/games/pinchwell ] || fail "pinchwell on the PATH is '$found', not /usr/games/pinchwell"
# Listed as software centres list it: appstreamcli reads what is installed in
# /usr/share/metainfo (its cache kept in the scratch folder, not the system's).
appstreamcli get --no-color --cachepath "$tmp/as-cache" "$app_id" >"$tmp/as-get.log" 2>&1 ||
  { cat "$tmp/as-get.log"; fail "appstreamcli does not find $app_id"; }
grep -qxF "Identifier: $app_id [desktop-application]" "$tmp/as-get.log" ||
  { cat "$tmp/as-get.log"; fail "appstreamcli found something else for $app_id"; }
echo "appstreamcli finds $app_id"

pw_play_once / /usr/share/games/pinchwell/Data/bg.png "$tmp/play" \
  env PATH="/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games" pinchwell ||
  fail "the installed game did not play"

# --- removed ---------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 pinchwell \
  >>"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get purge pinchwell failed"; }
installed_by_us=0
if dpkg-query -W -f='${Status}\n' pinchwell 2>/dev/null | grep -q 'installed'; then
  fail "pinchwell is still listed by dpkg after the purge"
fi
left=0
while IFS= read -r path; do
  [ -e "$path" ] || continue
  # folders other packages own too (/usr/games, /usr/share/icons/...) stay
  if [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  echo "left behind: $path"; left=1
done < <(grep -vx '/\.' "$tmp/owned")
for path in /usr/lib/games/pinchwell /usr/share/games/pinchwell; do
  [ -e "$path" ] && { echo "left behind: $path"; left=1; }
done
[ "$left" = 0 ] || fail "the purge left files behind"
rm -rf "$tmp/as-cache"
if appstreamcli get --no-color --cachepath "$tmp/as-cache" "$app_id" >"$tmp/as-get.log" 2>&1; then
  cat "$tmp/as-get.log"; fail "appstreamcli still finds $app_id after the purge"
fi
echo "purged: nothing of it is left, and appstreamcli no longer finds it"
echo "PASS"
