#!/usr/bin/env bash
# Fuzzes the game's checks and decoders of outside files (files_fuzz.cpp)
# with clang's libFuzzer under the address and undefined-behaviour
# sanitizers, on every processor, for SECONDS (60 unless given):
#   bash tools/fuzz/run.sh [SECONDS]
# Seeds are the heads of Data/'s files and the test key scripts; what it
# finds is left in build-fuzz/ as crash-* files, each a file that can be
# given back to build-fuzz/files_fuzz to see the fault again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tools/deps.sh"
pw_install_packages clang
seconds="${1:-60}"
out="$root/build-fuzz"
core="$root/platform/core"
mkdir -p "$out/corpus"
# the demos' hash of Data/ looks at no file here
printf '%s\n' '#include <cstddef>' 'namespace pw::core {' \
  'extern const char* const kDataFiles[] = {""};' \
  'extern const std::size_t kDataFileCount = 0;' '}' >"$out/data_files.cpp"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DPW_VERSION='"fuzz"' -I"$core" -I"$core/common" -I"$core/mix" -I"$root/platform" \
  -I"$root/platform/posix" -I"$root" \
  "$root/tools/fuzz/files_fuzz.cpp" "$core/common/formats.cpp" "$core/mix/wav.cpp" \
  "$core/mix/gapless.cpp" "$core/mix/mix.cpp" "$core/common/demo.cpp" "$core/common/assets.cpp" \
  "$core/common/common.cpp" "$core/common/sha256.cpp" "$out/data_files.cpp" \
  "$root/platform/posix/posix_files.cpp" "$root/platform/posix/posix_save.cpp" \
  -o "$out/files_fuzz"
for f in "$root"/Data/* "$root"/tests/replays/*.keys; do
  head -c 8192 "$f" >"$out/corpus/seed-$(basename "$f" | cksum | cut -d' ' -f1)"
done
jobs="$(nproc 2>/dev/null || echo 2)"
cd "$out"
./files_fuzz -max_len=16384 -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" corpus
