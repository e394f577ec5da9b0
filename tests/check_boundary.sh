#!/usr/bin/env bash
# The game may include only platform.h, its own headers and the standard
# library: nothing of SDL or of the platform's insides.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
allowed='^(platform\.h|game\.h|cmath|cstdio|cstdlib|cstring|cstdint|cstddef|math\.h|stdio\.h|stdlib\.h|string\.h)$'
bad=0
while IFS= read -r line; do
  file="${line%%:*}"
  header="$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")"
  if ! grep -Eq "$allowed" <<<"$header"; then
    echo "$file includes <$header>: the game may include only platform.h and the standard library" >&2
    bad=1
  fi
done < <(grep -EnH '^[[:space:]]*#[[:space:]]*include' "$root"/game/*.cpp "$root"/game/*.h)
if grep -EnH 'SDL|sdl_' "$root"/game/*.cpp "$root"/game/*.h >&2; then
  echo "SDL is named in game/" >&2
  bad=1
fi
[ "$bad" -eq 0 ] && echo "game/ includes only platform.h and the standard library"
exit "$bad"
