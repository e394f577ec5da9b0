#!/usr/bin/env bash
# Rewrites the golden logs from the current build. Review `git diff` before
# committing: an intended change is a reviewed diff, never a silent update.
#   tests/replays/regenerate.sh [path/to/pinchwell-replay]
# A run that ends in any other way than the game's own (status 0, or 255
# for the start that fails on purpose) has a cut-short log: that log is
# dropped, the golden one kept, and the script fails naming the run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
replay="${1:-$here/../../build/pinchwell-replay}"
failed=0
for args in "$here"/*.args; do
  name="$(basename "$args" .args)"
  keys=()
  [ -f "$here/$name.keys" ] && keys=(--keys "$here/$name.keys")
  expected=0
  case " $(cat "$args") " in *" --init-fails "*) expected=255 ;; esac
  fresh="$(mktemp "$here/.$name.log.XXXXXX")"
  status=0
  # shellcheck disable=SC2046
  "$replay" $(cat "$args") "${keys[@]}" > "$fresh" || status=$?
  if [ "$status" != "$expected" ]; then
    rm -f "$fresh"
    echo "$name.log: pinchwell-replay ended with status $status, not $expected; the golden log is kept" >&2
    failed=1
    continue
  fi
  mv "$fresh" "$here/$name.log"
  echo "$name.log: $(wc -l < "$here/$name.log") lines"
done
exit "$failed"
