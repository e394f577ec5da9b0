# Sourced by the set-up scripts: the Debian packages each task needs, and a
# function that installs only what is missing (through sudo when not root).

# Building and playing the game, and the libretro core built beside it
# (pinchwell_libretro.so: libpng decodes its pictures, FreeType draws its
# texts, libmpg123 its MP3s).
PW_BUILD_PACKAGES="build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev
  libsdl2-mixer-dev libsdl2-ttf-dev libmpg123-dev libfontconfig-dev libwayland-dev
  fonts-ipafont-gothic libpng-dev libfreetype-dev"
# Running the test suite (on top of the above); retroarch loads the
# libretro core under Xvfb; twm, openbox and sway are the window managers
# and the compositor a second start is tried under.
PW_TEST_PACKAGES="libgtest-dev libbenchmark-dev libmp3lame-dev xvfb xdotool imagemagick
  x11-utils x11-apps python3 clang-format desktop-file-utils libcairo2-dev appstream appstream-compose
  lintian weston retroarch twm openbox sway"
# Cross-building the Windows program, its zip and its installer
# (tools/dev.sh windows); the font and its licence are shipped from
# fonts-ipafont-gothic.
PW_WINDOWS_PACKAGES="cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis python3
  fonts-ipafont-gothic"
# Running it under wine for the tests (on top of both lists above): wine's
# Media Foundation decodes MP3 through GStreamer's plugins; twm is the
# window manager the game is minimised under; setxkbmap gives Xvfb a German
# keyboard; unzip looks into the zip.
PW_WINE_PACKAGES="wine wine64 libwine gstreamer1.0-plugins-good twm x11-xkb-utils unzip"
# Building the web site (bash tools/dev.sh web): Emscripten, stb's image and
# font readers, the face and the tool that cuts it down, zopflipng for the
# site's pictures and brotli for its compressed copies (python3-munkres
# stands in for the SciPy that fontTools would otherwise pull in: some 30 MB
# of downloads it never uses to cut a face down).
PW_WEB_PACKAGES="cmake emscripten libstb-dev fonts-ipafont-gothic python3 python3-fonttools
  python3-munkres zopfli brotli"
# Testing it in the three browser engines (on top of the above and the test
# packages): Chromium, Firefox ESR and WebKitGTK through its WebDriver
# (which brings its MiniBrowser; it runs in the suite's Xvfb).
PW_WEB_TEST_PACKAGES="chromium firefox-esr webkit2gtk-driver"
# npm from Debian for the browser tests' harness, unless the machine has its
# own Node.js and npm (emscripten brings Debian's nodejs, or takes the
# machine's).
pw_npm_package() {
  command -v npm >/dev/null 2>&1 || echo npm
}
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
