#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (HALVANE_FUZZ_SECONDS, default 10), starting from the seeds fuzz_seeds makes
# from real payloads. Corpora live in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${HALVANE_FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
list=build/fuzz/fuzz_targets.txt
[ -s "$list" ] || { echo "run-fuzz: no fuzz targets registered"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"
[ -x build/fuzz/tests/fuzz_seeds ] && build/fuzz/tests/fuzz_seeds "$seeds"
while read -r target; do
  [ -n "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  # Seeded targets may grow inputs past their largest seed.
  extra=() seed_dir=()
  if [ -d "$seeds/$name" ]; then
    largest=$(find "$seeds/$name" -type f -printf '%s\n' | sort -n | tail -n 1)
    extra=("-max_len=$((largest + 4096))")
    seed_dir=("$seeds/$name")
  fi
  echo "== fuzz $name (${seconds}s)"
  (cd "$work" && "$target" -max_total_time="$seconds" -print_final_stats=0 "${extra[@]}" \
      "$work/$name" "${seed_dir[@]}" >"$work/$name.log" 2>&1) ||
    { cat "$work/$name.log"; echo "fuzz $name failed"; exit 1; }
  tail -n 1 "$work/$name.log"
done <"$list"
