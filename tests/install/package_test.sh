#!/usr/bin/env bash
# The Debian package as a player gets it:
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
# builds pinchwell_VERSION_ARCH.deb with CPack, checks its name, Depends,
# Recommends and files, its hardening and what lintian --pedantic says of
# it; then, as root (CI runs as root), installs, plays and purges it with
# apt-get in a throw-away copy of the machine's root (package_installed.sh
# in throwaway_root.sh), and checks that the machine's own package set is
# as it was. Without root, or where no throw-away root can be made, it
# checks the package and skips the install (77), saying why.
set -uo pipefail
build="$1" src="$2" version="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

tmp="$(mktemp -d /tmp/pinchwell-package-test.XXXXXX)"
cleanup() {
  # the throw-away root's layers were unmounted with its namespace
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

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
    libfontconfig1 fonts-ipafont-gothic libc6 libstdc++6 libpng16-16 libfreetype6 libmpg123-0; do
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
    ./usr/share/games/pinchwell/Data/エラー4.wav \
    "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/pinchwell_libretro.so" \
    ./usr/share/libretro/info/pinchwell_libretro.info; do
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
# The libretro core shows the frontend the libretro API and nothing else.
core="$tmp/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/pinchwell_libretro.so"
exports="$(readelf --dyn-syms -W "$core" | awk '$7 != "UND" && $5 == "GLOBAL" { print $8 }' | sort)"
[ "$(grep -c . <<<"$exports")" = 25 ] && ! grep -qv '^retro_' <<<"$exports" ||
  { echo "$exports"; fail "the core exports more (or less) than the 25 calls of the libretro API"; }
echo "the core exports the libretro API alone"
# hardened as the game is, but for PIE, which a shared object is by nature
dynamic="$(readelf -dW "$core")" segments="$(readelf -lW "$core")"
symbols="$(readelf --dyn-syms -W "$core")"
grep -Eq 'FLAGS.*[[:space:]]NOW' <<<"$dynamic" && grep -q GNU_RELRO <<<"$segments" &&
  grep -q ' __stack_chk_fail' <<<"$symbols" && grep -Eq ' __[a-z0-9]+_chk@' <<<"$symbols" ||
  fail "the packaged core is not bound at start, read-only after it, stack-guarded and fortified"
echo "the core is hardened: -z now, relro, stack protector, fortified calls"
info="$tmp/root/usr/share/libretro/info/pinchwell_libretro.info"
for line in 'display_name = "Pinchwell"' "display_version = \"$version\"" \
    'supports_no_game = "true"' 'supported_extensions = "demo|txt"' 'corename = "Pinchwell"'; do
  grep -qxF "$line" "$info" || fail "the core's info lacks: $line"
done
echo "the core's info names it, its version, its demos and that it needs no content"
suggests="$(dpkg-deb -f "$deb" Suggests)"
[ "$suggests" = retroarch ] || fail "Suggests is '$suggests', not retroarch"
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

# --- installed, played and purged, in a throw-away root ---------------------
command -v unshare >/dev/null || { echo "skip: no unshare here for a throw-away root"; exit 77; }
# what the machine itself has, to be the same afterwards
machine() {
  dpkg-query -W -f='${Status} ${Version}\n' pinchwell 2>/dev/null || echo "not known to dpkg"
  ls -la /usr/games/pinchwell /usr/lib/games/pinchwell /usr/share/games/pinchwell 2>&1
}
machine >"$tmp/machine-before"
# the scripts go with the package into the scratch folder, which is all the
# throw-away root is given of this machine's own files
mkdir "$tmp/bin"
cp "$here/package_installed.sh" "$here/play_once.sh" "$here/check_cabinet.py" "$tmp/bin/"
status=0
unshare --mount --propagation private -- bash "$here/throwaway_root.sh" "$tmp" \
  bash "$tmp/bin/package_installed.sh" "$deb" "$tmp" "$version" || status=$?
machine >"$tmp/machine-after"
diff "$tmp/machine-before" "$tmp/machine-after" ||
  fail "the machine's own pinchwell files or package changed"
echo "the machine itself is as it was"
exit "$status"
