#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for SECONDS (default 60) in all, shared
# between them, from its starting corpus: the script fuzzer (scripts and command-line
# tails) from fuzz/corpus, the path fuzzer (source=, dest= and script arguments as the
# file system looks them up) from fuzz/path_corpus. Exits non-zero when a fuzzer finds
# a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build_dir=build-fuzz
fuzzers=(script_fuzzer:fuzz/corpus path_fuzzer:fuzz/path_corpus)
each=$(( seconds / ${#fuzzers[@]} ))
((each > 0)) || each=1

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DMIVEX_FUZZ=ON -DMIVEX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target "${fuzzers[@]%%:*}" -j "$(nproc)"

for entry in "${fuzzers[@]}"; do
  fuzzer="${entry%%:*}"
  corpus="${entry#*:}"
  # New inputs go to a working corpus in the build directory; the starting inputs stay as they are.
  work_corpus="$build_dir/corpus/$fuzzer"
  artifacts="$build_dir/artifacts/$fuzzer"
  mkdir -p "$work_corpus" "$artifacts"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build_dir/$fuzzer" -max_total_time="$each" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work_corpus" "$corpus"
done
