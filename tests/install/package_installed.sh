#!/usr/bin/env bash
# The Debian package installed, played and purged, as package_test.sh runs it
# inside a throw-away root (throwaway_root.sh), never on the machine itself:
#   package_installed.sh DEB SCRATCH VERSION
# installs DEB with apt-get, finds it the way software centres do, types
# `pinchwell` in / under Xvfb and sees the cabinet, quits with Escape and
# exit status 0, then purges the package and checks that nothing it
# installed is left, nor listed.
set -uo pipefail
deb="$1" tmp="$2" version="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/play_once.sh"
app_id=org.example.pinchwell
trap pw_stop_play EXIT
fail() { echo "FAIL: $*"; exit 1; }

# --- installed -----------------------------------------------------------------
if dpkg-query -W -f='${Status}\n' pinchwell 2>/dev/null | grep -q 'ok installed'; then
  echo "note: a pinchwell package was installed already; it is replaced, then purged"
fi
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

# The libretro core where Debian's RetroArch looks for it: asked for by its
# short name with no content, with the skeleton configuration a new user
# gets (/etc/retroarch.cfg), it is found, finds the installed Data/ and
# shows the cabinet.
if command -v retroarch >/dev/null; then
  pw_retroarch_once "$tmp/retroarch" /usr/share/games/pinchwell/Data/bg.png ||
    fail "the installed core did not play in RetroArch"
else
  echo "note: no retroarch here, so the installed core was not loaded"
fi

# --- removed ---------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 pinchwell \
  >>"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get purge pinchwell failed"; }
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
