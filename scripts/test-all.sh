#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the normal build, the same tests under ASan+UBSan, and each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCWM_SANITIZE=ON -DCWM_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build build-asan -j "$jobs"
# Qt's JPEG plugin loads libjpeg at run time; the leak checker copes with its thread-local
# storage only when the library is there from the start.
jpeg=$(ls /usr/lib/*/libjpeg.so.62 2>/dev/null | head -n 1 || true)
(cd build-asan && LD_PRELOAD="$jpeg" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCWM_FUZZ=ON -DCWM_VIEWER=OFF \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
bash scripts/fuzz-smoke.sh build-fuzz "${FUZZ_SECONDS:-20}"
