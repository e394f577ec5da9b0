#!/usr/bin/env bash
# The whole tree keeps the one formatting of .clang-format (game/ is kept as
# the cabinet was written, by game/.clang-format). Lists each file that
# differs, with the lines clang-format would change.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
format="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$format" ]; then
  echo "clang-format is not installed (Debian's clang-format package)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c' ':!:game/*' 2>/dev/null ||
                     find platform tests tools bench -name '*.cpp' -o -name '*.h' -o -name '*.c')
bad=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$format" --dry-run --Werror "$f" 2>/tmp/pw-format.$$; then
    head -20 /tmp/pw-format.$$ >&2
    bad=1
  fi
done
rm -f /tmp/pw-format.$$
[ "$bad" -eq 0 ] && echo "${#files[@]} files keep the tree's formatting"
exit "$bad"
