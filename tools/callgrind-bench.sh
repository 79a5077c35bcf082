#!/usr/bin/env bash
# Host instructions per guest instruction of one execution mode, for the whole
# process, under callgrind.
#
#   tools/callgrind-bench.sh MODE [--exe PATH] [--frames N] [--top N] [program.gba]
#
# MODE is one of halvane_bench's --mode values (forced, translated, ...). The
# guest instruction count comes from a native run of the forced interpreter
# over the same frames (every engine runs the same instructions; loops that
# idle-loop elision skips count as run). --top prints the N functions with the
# most host instructions, inclusive of nothing (self cost), per guest
# instruction. The profile stays in build/callgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/callgrind-bench.sh MODE [--exe PATH] [--frames N] [--top N] [program.gba]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
mode=$1
shift
exe=build/release/halvane_bench_aot
frames=600
top=0
program=()
while [ $# -gt 0 ]; do
  case $1 in
    --exe) exe=${2:?}; shift 2 ;;
    --frames) frames=${2:?}; shift 2 ;;
    --top) top=${2:?}; shift 2 ;;
    -*) usage ;;
    *) program=("$1"); shift ;;
  esac
done
[ -x "$exe" ] || { echo "callgrind-bench: $exe not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind-bench: valgrind not installed" >&2; exit 1; }

# Without a program, bench.gba (pass the program to the other benchmark executables).
count_args=(--mode forced --frames "$frames" --runs 1 --no-idle)
guest=$("$exe" "${count_args[@]}" "${program[@]}" | sed -n 's/^guest instructions \([0-9]*\)$/\1/p' | head -n1)
[ -n "$guest" ] || { echo "callgrind-bench: no guest instruction count" >&2; exit 1; }

mkdir -p build/callgrind
out=build/callgrind/$(basename "$exe").$mode.out
valgrind --tool=callgrind --callgrind-out-file="$out" \
  "$exe" --mode "$mode" --frames "$frames" --runs 1 --no-idle "${program[@]}" >/dev/null 2>build/callgrind/valgrind.log
host=$(callgrind_annotate "$out" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
[ -n "$host" ] || { echo "callgrind-bench: no totals in $out" >&2; exit 1; }
awk -v h="$host" -v g="$guest" -v m="$mode" -v f="$frames" 'BEGIN {
  printf "%s, %s frames: %.0f host instructions, %.0f guest instructions, %.1f per guest instruction\n", m, f, h, g, h / g }'
if [ "$top" -gt 0 ]; then
  callgrind_annotate --threshold=100 "$out" 2>/dev/null |
    awk -v g="$guest" -v n="$top" '/^ *[0-9,]+ .*[^ ]:/ && !/PROGRAM TOTALS/ && shown < n {
      c = $1; gsub(",", "", c); $1 = ""; sub(/ \[[^]]*\]$/, ""); printf "%8.2f %s\n", c / g, $0; shown++ }'
fi
