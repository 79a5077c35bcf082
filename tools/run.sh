#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and the GBA test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "run: built in build/release; the program has no runnable entry point yet, so nothing was started"
