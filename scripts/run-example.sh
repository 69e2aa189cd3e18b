#!/usr/bin/env bash
# Installs what is missing, builds the viewer and opens it on an example message.
# Without a display it starts the viewer on a virtual X server instead, writes a screenshot
# of its window to a PNG file that it names, and ends.
#   bash scripts/run-example.sh [message.cwm]
# SCREENSHOT names the PNG file (default build/example-window.png).
set -euo pipefail
cd "$(dirname "$0")/.."

title="Ambervale Caseway E-mail Message"
wait_seconds=60

# On the virtual screen: start the viewer, wait for its window, take the screenshot, end.
# `import` with a window title would wait for ever for a window that never comes, so the
# window is looked up by title first, and only within the time limit.
if [ "${1:-}" = --screenshot-on-this-display ]; then
  message=$2
  shot=$3
  build/viewer/cwmviewer "$message" &
  viewer=$!
  id=""
  for ((tick = 0; tick < wait_seconds * 5; tick++)); do
    id=$(xwininfo -name "$title" 2>/dev/null | awk '/Window id:/ {print $4; exit}' || true)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then
      break
    fi
    id=""
    if ! kill -0 "$viewer" 2>/dev/null; then
      status=0
      wait "$viewer" || status=$?
      echo "The viewer ended (exit status $status) before its window appeared." >&2
      exit 1
    fi
    sleep 0.2
  done
  if [ -z "$id" ]; then
    import -window root "$shot" 2>/dev/null || true
    kill "$viewer" 2>/dev/null || true
    wait "$viewer" 2>/dev/null || true
    echo "The window \"$title\" did not appear within $wait_seconds s." >&2
    [ -s "$shot" ] && echo "What the virtual screen showed instead is in $shot." >&2
    exit 1
  fi
  sleep 1  # let the window finish painting
  import -window "$id" "$shot"
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  echo "Screenshot of the window written to $shot"
  exit 0
fi

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target cwmviewer
message=${1:-examples/welcome.cwm}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/viewer/cwmviewer "$message"
fi
shot=${SCREENSHOT:-build/example-window.png}
echo "No display found: starting the viewer on a virtual X server (xvfb-run) to take a screenshot" \
     "of its window; it is closed again afterwards."
exec xvfb-run -a -s "-screen 0 1280x900x24" bash scripts/run-example.sh --screenshot-on-this-display "$message" "$shot"
