#!/usr/bin/env bash
# Sets up a fresh machine, builds the program in build/ and runs it on its
# embedded default (build/game.toml: the translated ROM and our BIOS).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
cd build
exec ./Zethport "$@"
