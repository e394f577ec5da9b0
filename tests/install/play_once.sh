# Sourced by the install tests: plays the installed game once as a player
# would, in a real window under its own Xvfb.
#
#   pw_play_once WORKDIR BG_PNG LOG_DIR COMMAND...
#
# starts COMMAND (the installed launcher) in WORKDIR, waits for the window,
# screenshots it until the cabinet shows (check_cabinet.py), presses Escape
# and waits for the game to end. Returns 0 only when the cabinet was seen
# and the game ended by itself with exit status 0.

pw_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

pw_xvfb_pid=""
pw_game_pid=""

pw_stop_play() {
  if [ -n "$pw_game_pid" ] && kill -0 "$pw_game_pid" 2>/dev/null; then
    kill "$pw_game_pid" 2>/dev/null || true
    wait "$pw_game_pid" 2>/dev/null || true
  fi
  pw_game_pid=""
  if [ -n "$pw_xvfb_pid" ] && kill -0 "$pw_xvfb_pid" 2>/dev/null; then
    kill "$pw_xvfb_pid" 2>/dev/null || true
    wait "$pw_xvfb_pid" 2>/dev/null || true
  fi
  pw_xvfb_pid=""
}

pw_play_once() {
  local workdir="$1" bg="$2" logs="$3"
  shift 3
  mkdir -p "$logs/run"
  chmod 700 "$logs/run"

  # A display of its own: Xvfb picks a free number and tells it on a file.
  : >"$logs/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$logs/display" \
    >"$logs/xvfb.log" 2>&1 &
  pw_xvfb_pid=$!
  local i
  for i in $(seq 300); do
    [ -s "$logs/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$logs/display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$logs/xvfb.log"; pw_stop_play; return 1
  fi
  local display=":$(head -n1 "$logs/display")"
  echo "display $display"

  # The player's environment as far as the game cares: a display, a runtime
  # folder of its own, no sound card; its one-copy lock in a folder of its
  # own too (PINCHWELL_TEST_LOCK_DIR, for tests only), so that it never
  # meets another test's game.
  (cd "$workdir" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$logs/run" \
    PINCHWELL_TEST_LOCK_DIR="$logs/run" SDL_AUDIODRIVER=dummy "$@") >"$logs/game.log" 2>&1 &
  pw_game_pid=$!

  # deadlines a busy machine keeps: a minute for the window and the cabinet
  local win=""
  for i in $(seq 300); do
    win="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Pinchwell' 2>/dev/null | head -n1)" || true
    [ -n "$win" ] && break
    kill -0 "$pw_game_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$win" ]; then
    echo "FAIL: no game window appeared"; cat "$logs/game.log"; pw_stop_play; return 1
  fi
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$win")"
  echo "window $win at $X,$Y size ${WIDTH}x$HEIGHT"
  if [ "$WIDTH" != 640 ] || [ "$HEIGHT" != 480 ]; then
    echo "FAIL: the window is ${WIDTH}x$HEIGHT, not 640x480"; pw_stop_play; return 1
  fi

  # The pictures load after the window opens: look until the cabinet shows.
  local seen=1
  for i in $(seq 120); do
    DISPLAY="$display" xwd -root -silent >"$logs/screen.xwd" || true
    if /usr/bin/convert "xwd:$logs/screen.xwd" -crop "640x480+$X+$Y" +repage \
        "$logs/window.png" 2>>"$logs/convert.log" &&
        /usr/bin/python3 "$pw_here/check_cabinet.py" "$bg" "$logs/window.png" \
          >"$logs/check.log" 2>&1; then
      seen=0
      break
    fi
    kill -0 "$pw_game_pid" 2>/dev/null || break
    sleep 0.5
  done
  cat "$logs/check.log"
  if [ "$seen" != 0 ]; then
    echo "FAIL: the cabinet never showed (last screenshot: $logs/window.png)"
    cat "$logs/game.log"; pw_stop_play; return 1
  fi

  # Escape, held long enough for a frame to see it, in the focused window.
  DISPLAY="$display" xdotool mousemove $((X + 320)) $((Y + 240))
  DISPLAY="$display" xdotool windowfocus --sync "$win" 2>/dev/null || true
  DISPLAY="$display" xdotool keydown Escape
  sleep 0.5
  DISPLAY="$display" xdotool keyup Escape

  for i in $(seq 300); do
    kill -0 "$pw_game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pw_game_pid" 2>/dev/null; then
    echo "FAIL: the game was still running 30 s after Escape"; pw_stop_play; return 1
  fi
  local status=0
  wait "$pw_game_pid" || status=$?
  pw_game_pid=""
  echo "the game ended with exit status $status"
  if [ -s "$logs/game.log" ]; then echo "its output:"; cat "$logs/game.log"; fi
  pw_stop_play
  [ "$status" = 0 ] || { echo "FAIL: exit status $status after Escape, not 0"; return 1; }
  return 0
}

# The installed libretro core, once, in Debian's RetroArch under its own Xvfb:
#
#   pw_retroarch_once LOG_DIR BG_PNG
#
# a home of its own (RetroArch makes its configuration from the skeleton),
# an empty system folder, no sound; the core asked for by its short name,
# 120 frames and a screenshot of the core's own picture. Returns 0 only
# when RetroArch took the core from Debian's libretro folder, the core said
# nothing (it found its Data/) and the cabinet shows.
pw_retroarch_once() {
  local logs="$1" bg="$2"
  mkdir -p "$logs/home" "$logs/system" "$logs/run"
  chmod 700 "$logs/run"
  printf '%s\n' "system_directory = \"$logs/system\"" 'audio_driver = "null"' \
    'video_gpu_screenshot = "false"' 'config_save_on_exit = "false"' 'libretro_log_level = "0"' \
    >"$logs/append.cfg"
  : >"$logs/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$logs/display" \
    >"$logs/xvfb.log" 2>&1 &
  pw_xvfb_pid=$!
  local i
  for i in $(seq 300); do
    [ -s "$logs/display" ] && break
    sleep 0.1
  done
  [ -s "$logs/display" ] || { echo "FAIL: Xvfb did not start"; pw_stop_play; return 1; }
  local display=":$(head -n1 "$logs/display")" status=0
  (cd / && HOME="$logs/home" XDG_CONFIG_HOME="$logs/home/.config" XDG_RUNTIME_DIR="$logs/run" \
    DISPLAY="$display" timeout 120 retroarch --appendconfig "$logs/append.cfg" -v -L pinchwell \
    --max-frames=120 --max-frames-ss --max-frames-ss-path="$logs/shot.png") \
    >"$logs/retroarch.log" 2>&1 || status=$?
  pw_stop_play
  local core
  core="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/pinchwell_libretro.so"
  if [ "$status" != 0 ] || ! [ -f "$logs/shot.png" ]; then
    echo "FAIL: RetroArch ended with status $status and no screenshot"
    tail -40 "$logs/retroarch.log"; return 1
  fi
  if ! grep -qF "Loading dynamic libretro core from: \"$core\"" "$logs/retroarch.log"; then
    echo "FAIL: RetroArch did not take the core from $core"
    grep -F 'libretro' "$logs/retroarch.log" | head; return 1
  fi
  if grep -F '] pinchwell: ' "$logs/retroarch.log"; then
    echo "FAIL: the core said something (above): it did not find its Data/"; return 1
  fi
  /usr/bin/python3 "$pw_here/check_cabinet.py" "$bg" "$logs/shot.png" || {
    echo "FAIL: RetroArch's picture is not the cabinet ($logs/shot.png)"; return 1; }
  echo "RetroArch plays the core from $core, its Data/ found"
  return 0
}
