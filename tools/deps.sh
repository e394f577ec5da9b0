# Sourced by the set-up scripts: the Debian packages each task needs, and a
# function that installs only what is missing (through sudo when not root).

# Building and playing the game.
PW_BUILD_PACKAGES="build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev
  libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev fonts-ipafont-gothic"
# Running the test suite (on top of the above).
PW_TEST_PACKAGES="libgtest-dev libbenchmark-dev libmpg123-dev xvfb xdotool imagemagick x11-utils
  x11-apps python3 desktop-file-utils libcairo2-dev weston"
# Regenerating Data/ (tools/make-assets.sh).
PW_ASSET_PACKAGES="build-essential cmake pkg-config libcairo2-dev libmp3lame-dev"

pw_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
