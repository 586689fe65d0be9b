#!/usr/bin/env bash
# Builds and runs the benchmarks against a private database of their own (build/bench-db),
# loopback only, and prints Google Benchmark's table (medians over repetitions).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
BUILD_DIR=${KORVA_BUILD_DIR:-build}
DB_DIR=$PWD/$BUILD_DIR/bench-db
export KORVA_SAMPLE_TOOL=$BUILD_DIR/tools/korva-sample-event
trap 'bash scripts/db.sh stop "$DB_DIR" >/dev/null 2>&1 || true' EXIT
KORVA_DB_RELOAD=1 bash scripts/db.sh start "$DB_DIR"
export KORVA_TEST_DB_DIR=$DB_DIR
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
"$BUILD_DIR/bench/bench_carousel" --benchmark_counters_tabular=true "$@"
