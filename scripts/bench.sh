#!/usr/bin/env bash
# Builds and runs every benchmark against a private database of their own (build/bench-db),
# loopback only, and prints one table of medians. Takes about twelve minutes on two cores, one
# of which is the idle-CPU minute (BENCH_IDLE_SECONDS) and most of the rest filling RESULTADOS
# for the carousel. Arguments go to the carousel benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
BUILD_DIR=${KORVA_BUILD_DIR:-build}
DB_DIR=$PWD/$BUILD_DIR/bench-db
export KORVA_SAMPLE_TOOL=$BUILD_DIR/tools/korva-sample-event
trap 'bash scripts/db.sh stop "$DB_DIR" >/dev/null 2>&1 || true' EXIT
KORVA_DB_RELOAD=1 bash scripts/db.sh start "$DB_DIR" >/dev/null
export KORVA_TEST_DB_DIR=$DB_DIR
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
display=$BUILD_DIR/bench/bench_display

declare -A f
# Reads "figure<TAB>value" lines of one run into f, each figure name prefixed.
collect() {
  local prefix=$1
  shift
  local out
  out=$("$@") || { echo "bench: '$*' failed" >&2; exit 1; }
  while IFS=$'\t' read -r key value; do
    f[$prefix$key]=$value
  done <<<"$out"
}

echo "bench: handling and latency (offscreen)" >&2
collect off_ env QT_QPA_PLATFORM=offscreen "$display" handling
collect off_ env QT_QPA_PLATFORM=offscreen "$display" latency
if command -v xvfb-run >/dev/null; then
  echo "bench: handling and latency (X server: Xvfb)" >&2
  collect x_ env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$display" handling
  collect x_ env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$display" latency
fi
echo "bench: start-up to the first paint" >&2
collect off_ env QT_QPA_PLATFORM=offscreen "$display" startup
if command -v xvfb-run >/dev/null; then
  collect x_ env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24 -noreset" "$display" startup
fi
echo "bench: streaming overlay (offscreen)" >&2
collect off_ env QT_QPA_PLATFORM=offscreen "$display" overlay
if command -v xvfb-run >/dev/null; then
  echo "bench: streaming overlay (X server: Xvfb)" >&2
  collect x_ env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$display" overlay
fi
echo "bench: board reset with two photos" >&2
collect "" "$display" reset
echo "bench: memory (a million messages, then 10 MB batches)" >&2
collect "" "$display" memory
echo "bench: a 10 MB batch of random bytes" >&2
collect "" "$display" garbage
echo "bench: idle CPU over ${BENCH_IDLE_SECONDS:-60} s" >&2
collect "" "$display" idle "${BENCH_IDLE_SECONDS:-60}"
echo "bench: carousel ticks" >&2
carousel=$("$BUILD_DIR/bench/bench_carousel" --benchmark_format=csv "$@" 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); sub(/\/(repeats|iterations):[0-9]+.*$/, "", $1);
           printf "%s %.1f %.1f %s\n", $1, $3, $4, $5 }')

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
echo
echo "machine: $(nproc) cores ($cpu), $(free -g | awk '/Mem:/ {print $2}') GiB"
echo
echo "| figure | measured | side by side with |"
echo "|---|---|---|"
for p in off x; do
  [ -n "${f[${p}_handling_us]:-}" ] || continue
  name=$([ $p = off ] && echo "offscreen" || echo "Xvfb")
  echo "| 1. handling per message, race batches painted per read ($name) | ${f[${p}_handling_us]} | Qt floor (QLabel setText + repaint, DejaVu Sans) ${f[${p}_floor_us]}: ratio ${f[${p}_handling_ratio]} (goal ≤ 1.5 ×); the same floor in the board's face ${f[${p}_floor_face_us]}: ratio ${f[${p}_handling_face_ratio]}; the framing alone (event turn, preamble, split, log line; the board's handling left out) ${f[${p}_framing_us]} |"
done
for p in off x; do
  [ -n "${f[${p}_latency_median_ms]:-}" ] || continue
  name=$([ $p = off ] && echo "offscreen" || echo "Xvfb")
  echo "| 2. lamp message written to lamp painted, loopback ($name) | median ${f[${p}_latency_median_ms]}, p99 ${f[${p}_latency_p99_ms]} | floor (loopback round trip + paint of a 40 × 40 picture): median ${f[${p}_latency_floor_median_ms]}, p99 ${f[${p}_latency_floor_p99_ms]}; ratio of p99s ${f[${p}_latency_floor_ratio]} (goal ≤ 2 ×); a 60 Hz frame, 16.7 ms: p99 is ${f[${p}_latency_frame_share]} of it |"
done
echo "| 3. board reset with two photos (${f[reset_photos]}) | ${f[reset_ms]} | decoding ${f[reset_decode_ms]}, ${f[reset_decode_share]} of it; a 60 Hz frame is 16.7 ms |"
echo "| 3. board reset with two camera photos (${f[reset24_photos]}) | ${f[reset24_ms]} | decoding ${f[reset24_decode_ms]}, ${f[reset24_decode_share]} of it; a 60 Hz frame is 16.7 ms |"
while read -r name wall cpu_time unit; do
  [ -n "$name" ] || continue
  IFS=/ read -r kind a b c <<<"$name"
  if [ "$kind" = carouselTick ]; then
    index=$([ "$b" = 1 ] && echo "with the index" || echo "without the index")
    spread=$([ "$c" = 1 ] && echo "a season: the open event 20000 of them" || echo "most in the open event")
    echo "| 4. carousel tick, RESULTADOS with $a rows ($spread), $index | $wall $unit | display CPU $cpu_time $unit; a 60 Hz frame is 16.7 ms |"
  else
    index=$([ "$a" = 1 ] && echo "with the index" || echo "without the index")
    echo "| 4. one result row written by the timing software, $index | $wall $unit | what the index costs the installation's writes |"
  fi
done <<<"$carousel"
for p in off x; do
  [ -n "${f[${p}_startup_ms]:-}" ] || continue
  name=$([ $p = off ] && echo "offscreen" || echo "Xvfb")
  echo "| 7. start-up to the board painted, discovery's wait excluded ($name) | ${f[${p}_startup_ms]} | a person's bound: 300 ms |"
done
echo "| 5. resident size after a million messages | ${f[rss_messages]} | ${f[rss_start]} at start |"
echo "| 5. resident size after one 10 MB batch of tiny keyed messages | ${f[rss_batch]}, peak ${f[rss_batch_peak]} | goal: start + 20 MB = ${f[rss_goal]}, peak included; log lines ${f[log_lines]} |"
echo "| 5. resident size after three more such batches, each different | ${f[rss_batches]}, peak ${f[rss_peak]} | the last batch's lines in Memo1 while the next read arrives: two batches at once at most |"
echo "| 5. one read of 10 MB of random bytes (${f[garbage_messages]} messages), GUI time | ${f[garbage_s]} | goal ≤ 2 s; a lamp message read at once after it painted in ${f[garbage_answer_ms]}; resident ${f[garbage_rss_start]} at start, ${f[garbage_rss_after]} after, peak ${f[garbage_rss_peak]} |"
for p in off x; do
  [ -n "${f[${p}_overlay_frame_p99_ms]:-}" ] || continue
  name=$([ $p = off ] && echo "offscreen" || echo "Xvfb")
  echo "| 6. lamp message written to overlay frame received by a WebSocket client, loopback ($name) | median ${f[${p}_overlay_frame_median_ms]}, p99 ${f[${p}_overlay_frame_p99_ms]} | the window's own write to paint, same samples: median ${f[${p}_overlay_paint_median_ms]}, p99 ${f[${p}_overlay_paint_p99_ms]} |"
  echo "| 6. handling per message with one overlay client ($name) | ${f[${p}_overlay_handling_client_us]} | overlay off ${f[${p}_overlay_handling_off_us]}; on with no client ${f[${p}_overlay_handling_idle_us]} |"
done
echo "| 5. idle CPU, connected to a silent controller | ${f[idle_cpu]} | over ${BENCH_IDLE_SECONDS:-60} s |"
echo "| 5. idle wake-ups, connected to a silent controller | ${f[idle_wakeups]} | the clock's ticks: ${f[idle_clock]}; the keepalive is the kernel's |"
