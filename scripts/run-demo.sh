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

if [ -x "$native/corvid" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found. Run it under a virtual display, for example:"
    echo "  xvfb-run -a bash scripts/run-demo.sh"
    exit 1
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
