#!/usr/bin/env bash
# Regenerates every picture and sound in Data/ from the sources under
# tools/art and tools/sound. The output is the same on every run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/deps.sh"
pw_install_packages $PW_ASSET_PACKAGES
out="${1:-$root/Data}"
mkdir -p "$out"
for part in art icons sound; do
  cmake -S "$root/tools/$part" -B "$root/build-assets/$part" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-assets/$part" -j"$(nproc)" >/dev/null
  "$root/build-assets/$part/make-$part" "$out"
done
