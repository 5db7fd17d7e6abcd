#!/usr/bin/env bash
# Sets up a fresh machine, builds the package tree and starts corvid on the demo account
# (log in with any phone number and the code 12345). corvid starts wirehost itself and passes
# the demo API credentials below on to it. Without a built corvid (a build without Qt) it
# runs the backend alone on the demo account and shows its events.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
native=build/package/app/native
data=build/package/data
export TG_API_ID="${TG_API_ID:-12345}" TG_API_HASH="${TG_API_HASH:-0123456789abcdef0123456789abcdef}"

# The window's size (CORVID_UI_WINDOW_SIZE, else the phone's 768x1280) and a virtual screen that
# holds it whole: xvfb-run's own screen (1280x1024) would put the composer below its edge.
window="${CORVID_UI_WINDOW_SIZE:-768x1280}"
virtual_screen="-screen 0 ${window}x24"

# True when DISPLAY is a virtual screen xvfb-run started (its authority file lies in its own
# temporary folder) and is smaller than the window either way.
virtual_screen_too_small() {
  [[ "${XAUTHORITY:-}" == */xvfb-run.*/Xauthority ]] || return 1
  command -v xdpyinfo >/dev/null || return 1
  local have
  have="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2; exit}')"
  [ -n "$have" ] || return 1
  [ "${have%x*}" -lt "${window%x*}" ] || [ "${have#*x}" -lt "${window#*x}" ]
}

if [ -x "$native/corvid" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null; then
      echo "No display found: corvid runs on a virtual screen of ${window}."
      exec xvfb-run -a -s "$virtual_screen" "$native/corvid"
    fi
    echo "No display found. Run it under a virtual display that holds the ${window} window, for example:"
    echo "  xvfb-run -a -s '$virtual_screen' bash scripts/run-demo.sh"
    exit 1
  fi
  if virtual_screen_too_small; then
    echo "The virtual screen is smaller than the ${window} window: corvid runs on one of its own."
    exec env -u DISPLAY -u XAUTHORITY xvfb-run -a -s "$virtual_screen" "$native/corvid"
  fi
  exec "$native/corvid"
fi

export ZUVOV_DB_DIR="$data/zuvov-db" ZUVOV_FILES_DIR="$data/cache/zuvov-files"
export BACKEND_EVENTS_FILE="$data/backend_events.jsonl"
mkdir -p "$ZUVOV_DB_DIR" "$ZUVOV_FILES_DIR"
echo "== wirehost on the demo account (status lines below; events in $BACKEND_EVENTS_FILE)"
{ echo ping; sleep 1; echo state; echo "phone +1 555 0100"; sleep 1; echo "code 12345"; sleep 2;
  echo "chats 20"; sleep 2; echo quit; } | "$native/wirehost"
echo "== events"
cat "$BACKEND_EVENTS_FILE"
