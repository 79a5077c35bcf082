#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (HALVANE_FUZZ_SECONDS, default 10). Corpora live in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${HALVANE_FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
list=build/fuzz/fuzz_targets.txt
[ -s "$list" ] || { echo "run-fuzz: no fuzz targets registered"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r target; do
  [ -n "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  echo "== fuzz $name (${seconds}s)"
  (cd "$work" && "$target" -max_total_time="$seconds" -print_final_stats=0 "$work/$name" \
      >"$work/$name.log" 2>&1) || { cat "$work/$name.log"; echo "fuzz $name failed"; exit 1; }
  tail -n 1 "$work/$name.log"
done <"$list"
