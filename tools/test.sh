#!/usr/bin/env bash
# Sets up a fresh machine, builds the Release and the sanitizer configuration,
# runs the whole test suite in both, then runs every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --no-tests=error
done
bash tools/run-fuzz.sh
