#!/usr/bin/env bash
# Rewrites the golden logs from the current build. Review `git diff` before
# committing: an intended change is a reviewed diff, never a silent update.
#   tests/replays/regenerate.sh [path/to/pinchwell-replay]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
replay="${1:-$here/../../build/pinchwell-replay}"
for args in "$here"/*.args; do
  name="$(basename "$args" .args)"
  keys=()
  [ -f "$here/$name.keys" ] && keys=(--keys "$here/$name.keys")
  # shellcheck disable=SC2046
  "$replay" $(cat "$args") "${keys[@]}" > "$here/$name.log" || true
  echo "$name.log: $(wc -l < "$here/$name.log") lines"
done
