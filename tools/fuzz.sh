#!/usr/bin/env bash
# Builds the script fuzzer with clang and runs it for SECONDS (default 60) from the starting
# corpus in fuzz/corpus. Exits non-zero when the fuzzer finds a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build_dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DMIVEX_FUZZ=ON -DMIVEX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target script_fuzzer -j "$(nproc)"

# New inputs go to a working corpus in the build directory; the starting inputs stay as they are.
work_corpus="$build_dir/corpus"
artifacts="$build_dir/artifacts"
mkdir -p "$work_corpus" "$artifacts"

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  "$build_dir/script_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$work_corpus" fuzz/corpus
