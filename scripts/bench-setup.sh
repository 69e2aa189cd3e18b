#!/usr/bin/env bash
# Installs the peer MIME library that bench_message compares its load time
# with (GMime, found through pkg-config). The build and the tests need none of
# it. Does nothing when it is there.
set -euo pipefail
if pkg-config --exists gmime-3.0 2>/dev/null; then exit 0; fi
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libgmime-3.0-dev pkg-config
