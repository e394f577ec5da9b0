#!/usr/bin/env bash
# What a file the game refuses costs its start: for each kind of hostile or
# broken file put in place of one of the game's (a picture bomb, a picture
# of another format under a PNG name, a FIFO, a file over the size limit, a
# sound with an absurd header, no Data/ at all), the time from exec to the
# first frame and the peak memory (max RSS), beside the real Data/. Runs on
# SDL's offscreen driver with the software renderer, sound on the dummy
# driver, through pinchwell-startup (see startup.sh), and prints a table.
#
#   bash bench/refused.sh [BUILD_DIR] [RUNS]     (default build-perf, 3)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/startup_tools.sh"
startup_tools "${1:-$(dirname "${BASH_SOURCE[0]}")/../build-perf}" || exit 2
runs="${2:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

# The hostile files, written small: a bomb decompresses to gigabytes.
python3 - "$work/bad" <<'EOF'
import os, struct, sys, zlib

out = sys.argv[1]
os.makedirs(out)

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(w, h, depth, colour, rowbytes):
    z = zlib.compressobj(9)
    row = bytes(rowbytes + 1)
    body = b"".join(z.compress(row) for _ in range(h)) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", body) + chunk(b"IEND", b""))

def wav(channels, second_fmt=False):
    fmt = struct.pack("<HHIIHH", 1, channels, 44100, 44100 * 2 * max(channels, 1), 2 * channels, 16)
    data = bytes(44100)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if second_fmt:
        body += b"fmt " + struct.pack("<I", 16) + struct.pack("<HHIIHH", 1, 0, 44100, 0, 0, 16)
    return b"RIFF" + struct.pack("<I", len(body)) + body

files = {
    "rgba-bomb.png": png(30000, 30000, 8, 6, 30000 * 4),
    "1bit-bomb.png": png(30000, 30000, 1, 0, 3750),
    "svg.png": b'<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000">'
               b'<rect width="30000" height="30000"/></svg>',
    "ppm.png": b"P6\n30000 30000\n255\n" + bytes(64),
    "silent.wav": wav(0),
    "twofmt.wav": wav(2, second_fmt=True),
}
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
# over the 160 MiB a file may have, and sparse: nothing of it is on disk
with open(os.path.join(out, "huge.png"), "wb") as f:
    f.truncate(200 << 20)
EOF

# A working folder whose Data/ is the real one with one file replaced by
# $3 (a file of $work/bad, "fifo", or "" for the real Data/ as it is), or
# no Data/ at all for $2 = "-".
prepare() {
  local dir="$work/case-$1" target="$2" source="$3"
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$target" = "-" ]; then echo "$dir"; return; fi
  cp -r "$root/Data" "$dir/Data"
  if [ -n "$target" ]; then
    rm -f "$dir/Data/$target"
    if [ "$source" = "fifo" ]; then mkfifo "$dir/Data/$target"; else cp "$work/bad/$source" "$dir/Data/$target"; fi
  fi
  echo "$dir"
}

cases=(
  "the real Data/||"
  "bg.png: 30000 x 30000 RGBA PNG (3.5 MB)|bg.png|rgba-bomb.png"
  "catcher.png: 30000 x 30000 RGBA PNG (3.5 MB)|catcher.png|rgba-bomb.png"
  "bg.png: 30000 x 30000 1-bit PNG (109 KB)|bg.png|1bit-bomb.png"
  "bg.png: an SVG of 30000 x 30000|bg.png|svg.png"
  "bg.png: a PPM header of 30000 x 30000|bg.png|ppm.png"
  "bg.png: a FIFO|bg.png|fifo"
  "bg.png: 200 MiB (sparse)|bg.png|huge.png"
  "color drop.mp3: a 0-channel WAV|color drop.mp3|silent.wav"
  "color drop.mp3: a WAV with a second, 0-channel format|color drop.mp3|twofmt.wav"
  "color drop.mp3: a FIFO|color drop.mp3|fifo"
  "no Data/ at all|-|"
)

echo "| case | exec to first frame (median of $runs) | max RSS (median) | said on stderr |"
echo "| --- | --- | --- | --- |"
i=0
for c in "${cases[@]}"; do
  IFS="|" read -r label target source <<<"$c"
  dir="$(prepare "$i" "$target" "$source")"
  out="$(env -u DISPLAY PINCHWELL_TEST_LOCK_DIR="$work/run" SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software \
    SDL_AUDIODRIVER=dummy "$launcher" --runs "$runs" --frames 30 --probe "$probe" "$game" "$dir" \
    2>"$work/err")" || { echo "| $label | did not start and end cleanly: $(head -c 200 "$work/err") | | |"; i=$((i + 1)); continue; }
  first="$(sed -n 's/^exec to first frame: median \([0-9.]*\) ms.*/\1 ms/p' <<<"$out")"
  rss="$(sed -n 's/^max RSS: median \([0-9.]*\) MiB.*/\1 MiB/p' <<<"$out")"
  said="$(sort -u "$work/err" | sed "s|$dir|<case>|g" | head -c 160 | tr '\n' ' ')"
  echo "| $label | $first | $rss | ${said:--} |"
  i=$((i + 1))
done
