#!/usr/bin/env bash
# Installs what is missing, builds the viewer and opens it on an example message.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target cwmviewer
message=${1:-examples/welcome.cwm}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the viewer under a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" build/viewer/cwmviewer "$message"
fi
exec build/viewer/cwmviewer "$message"
