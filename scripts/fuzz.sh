#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/, and runs each for FUZZ_SECONDS (default 30) from the seed corpus in fuzz/corpus
# (real controller batches among them). New inputs go to build-fuzz/corpus, never to the tree.
# A crash, a sanitizer report or a hang (over 10 s on one input) fails the run; the input that did it is kept
# as build-fuzz/crash-* (or leak-*, timeout-*) and its report is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${KORVA_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DKORVA_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_integer fuzz_photo_name fuzz_framing >/dev/null
export ASAN_OPTIONS=detect_leaks=0
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
failed=()
for target in integer photo_name framing; do
  mkdir -p "$BUILD_DIR/corpus/$target"
  log="$BUILD_DIR/fuzz_$target.log"
  status=0
  "$BUILD_DIR/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
    -artifact_prefix="$BUILD_DIR/" -print_final_stats=1 \
    "$BUILD_DIR/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target FAILED (exit $status) after ${runs:-?} runs; report:"
    grep -v '^#' "$log" | tail -60
    failed+=("$target")
  else
    echo "fuzz: $target ${SECONDS_EACH} s, ${runs:-?} runs, nothing found"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: failures in ${failed[*]}"; exit 1; }
