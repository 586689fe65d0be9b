#!/usr/bin/env bash
# Builds and runs every test inside a network namespace with loopback only (scripts/seal.sh);
# ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/seal.sh "$@"
bash scripts/build.sh
BUILD_DIR=${KORVA_BUILD_DIR:-build}

# Tests never meet a real display or a copy of the program that a person is running.
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

# A short fuzzing run of each target first (KORVA_FUZZ_SECONDS=0 leaves it out when only a
# few tests are wanted).
if [ "${KORVA_FUZZ_SECONDS:-15}" != 0 ]; then
  FUZZ_SECONDS=${KORVA_FUZZ_SECONDS:-15} bash scripts/fuzz.sh
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 "$@"
