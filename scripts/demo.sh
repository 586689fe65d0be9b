#!/usr/bin/env bash
# Runs the display on loopback with the private database and its sample event, fed by the
# controller simulator (korva-controller-sim) playing race days. With a display
# ($DISPLAY) it opens a real window; without one it runs under Xvfb and saves a screenshot of
# the board every few seconds, printing its path. Ctrl-C stops everything; DEMO_SECONDS=N
# stops by itself after N seconds; DEMO_KEEP_SHOTS=1 keeps every screenshot (board-NNN.png);
# DEMO_SIM_ARGS passes options to the simulator (see its --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
BUILD_DIR=${KORVA_BUILD_DIR:-build}
RUN_DIR=$PWD/.run
mkdir -p "$RUN_DIR/logs" "$RUN_DIR/screenshots" "$RUN_DIR/xdg"
chmod 700 "$RUN_DIR/xdg"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$RUN_DIR/xdg}

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash scripts/db.sh stop "$RUN_DIR/db" >/dev/null 2>&1 || true
}
trap cleanup EXIT INT TERM

# The private database with the sample event, in its own folder so a test run never stops it.
export KORVA_SAMPLE_TOOL=$BUILD_DIR/tools/korva-sample-event
KORVA_DB_RELOAD=1 bash scripts/db.sh start "$RUN_DIR/db"

# Everything the demo talks to is on this machine: never the track's addresses.
cat > "$RUN_DIR/demo.ini" <<INI
[controller]
initial_host=127.0.0.1
host=127.0.0.1
port=${DEMO_TCP_PORT:-3333}
[discovery]
address=127.0.0.1
port=${DEMO_UDP_PORT:-3334}
[database]
port=$(cat "$RUN_DIR/db/port")
user=korva
password=${KORVA_DB_PASSWORD:-korva-test}
[board]
photo_folder=$RUN_DIR/fotopilotos
[logs]
folder=$RUN_DIR/logs
INI
chmod 600 "$RUN_DIR/demo.ini"
export KORVA_LUMECA_CONFIG=$RUN_DIR/demo.ini

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  # The screen is exactly the board's size, so the centred window fills it.
  rm -f "$RUN_DIR/display"
  # -noreset: a client that connects while the server resets after the last one left is
  # refused.
  Xvfb -displayfd 3 -screen 0 1320x631x24 -noreset -nolisten tcp 3>"$RUN_DIR/display" \
    2>"$RUN_DIR/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$RUN_DIR/display" ] && break
    sleep 0.2
  done
  [ -s "$RUN_DIR/display" ] || { echo "demo: Xvfb did not start ($RUN_DIR/xvfb.log)" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$RUN_DIR/display")
  echo "demo: no display; running under Xvfb on $DISPLAY"
fi

KORVA_DB_PASSWORD=${KORVA_DB_PASSWORD:-korva-test} "$BUILD_DIR/tools/korva-controller-sim" \
  --udp-port "${DEMO_UDP_PORT:-3334}" --tcp-port "${DEMO_TCP_PORT:-3333}" \
  --db-port "$(cat "$RUN_DIR/db/port")" ${DEMO_SIM_ARGS:-} >"$RUN_DIR/sim.log" 2>&1 &
pids+=($!)
echo "demo: controller simulator on 127.0.0.1 (its log: $RUN_DIR/sim.log)"

"$BUILD_DIR/korva-lumeca" &
display_pid=$!
pids+=($display_pid)
echo "demo: KORVA - Lumeca is running (hidden logs in $RUN_DIR/logs); Ctrl-C stops it"

shot=$RUN_DIR/screenshots/board.png
start=$SECONDS
while kill -0 "$display_pid" 2>/dev/null; do
  sleep 3
  if [ "$headless" -eq 1 ] && "$BUILD_DIR/tools/korva-screenshot" "$shot" 2>/dev/null; then
    [ -n "${announced:-}" ] || { echo "demo: screenshot of the board: $shot (refreshed every 3 s)"; announced=1; }
    if [ "${DEMO_KEEP_SHOTS:-0}" = 1 ]; then
      shots=$((${shots:-0} + 1))
      cp "$shot" "$RUN_DIR/screenshots/board-$(printf %03d "$shots").png"
    fi
  fi
  if [ -n "${DEMO_SECONDS:-}" ] && [ $((SECONDS - start)) -ge "$DEMO_SECONDS" ]; then
    break
  fi
done
