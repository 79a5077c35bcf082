#!/usr/bin/env bash
# Sets up a fresh machine, builds the program in build/ and plays its embedded
# default (build/game.toml: the translated ROM and our BIOS): in a window when
# a display is set, else headless for 600 frames into shot.png. Arguments
# replace that default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ "$#" -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ]; then
    echo "run.sh: DISPLAY=$DISPLAY is set: playing in a window (Escape quits)"
    set -- build/game.toml --no-launcher
  else
    echo "run.sh: no DISPLAY: playing 600 frames headless into shot.png"
    set -- build/game.toml --no-window --frames 600 --dump-png shot.png
  fi
fi
exec build/Zethport "$@"
