#!/usr/bin/env bash
# icons_test.sh MAKE_ICONS SOURCE_DIR: makes the icons from Data/ twice and
# compares both runs with the committed tools/icons/out byte for byte.
set -uo pipefail
make_icons="$1" src="$2"
tmp="$(mktemp -d /tmp/pinchwell-icons-test.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
"$make_icons" "$src/Data" "$tmp/a" || { echo "FAIL: make-icons failed"; exit 1; }
"$make_icons" "$src/Data" "$tmp/b" || { echo "FAIL: make-icons failed"; exit 1; }
status=0
for size in 16 32 48 64 128 256; do
  name="pinchwell-$size.png"
  cmp -s "$tmp/a/$name" "$tmp/b/$name" || { echo "FAIL: $name differs between two runs"; status=1; }
  if ! cmp -s "$tmp/a/$name" "$src/tools/icons/out/$name"; then
    echo "FAIL: tools/icons/out/$name is not what Data/ball.png makes now" \
      "(bash tools/make-assets.sh remakes it)"
    status=1
  fi
done
[ "$status" = 0 ] && echo "PASS: six icons, the same on both runs and as committed"
exit "$status"
