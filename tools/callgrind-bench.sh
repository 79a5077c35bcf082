#!/usr/bin/env bash
# Host instructions per guest instruction under callgrind (valgrind), in two forms.
#
# One execution mode for the whole process:
#   tools/callgrind-bench.sh MODE [--exe PATH] [--frames N] [--top N] [program.gba]
# MODE is one of halvane_bench's --mode values (forced, translated, ...). The
# guest instruction count comes from a native run of the forced interpreter
# over the same frames (every engine runs the same instructions; loops that
# idle-loop elision skips count as run). --top prints the N functions with the
# most host instructions (self cost) per guest instruction. The profile stays
# in build/callgrind/.
#
# Any benchmark command:
#   tools/callgrind-bench.sh [--toggle FUNCTION] [--guest N] [--top N] [--out FILE] -- COMMAND...
# The guest instruction count is the sum of the "guest instructions a run:"
# lines the command prints (halvane_bench and its translated variants do), or
# --guest N. With --toggle only what runs inside FUNCTION is counted (for
# example runtime_dispatch for the translated runs only); without it the whole
# process is. Example:
#   tools/callgrind-bench.sh -- build/release/halvane_bench --frames 60 --runs 1 --no-idle
set -euo pipefail

if [[ $# -ge 1 && "$1" != -* ]]; then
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
  exit 0
fi


toggle=""
guest=""
top=25
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --toggle) toggle="$2"; shift 2 ;;
    --guest) guest="$2"; shift 2 ;;
    --top) top="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "callgrind-bench: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: tools/callgrind-bench.sh [--toggle FUNCTION] [--guest N] [--top N] [--out FILE] -- COMMAND..." >&2
    exit 2
fi
command -v valgrind >/dev/null || { echo "callgrind-bench: valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -n "$out" ]] || out="$work/callgrind.out"
args=(--tool=callgrind --callgrind-out-file="$out")
[[ -n "$toggle" ]] && args+=(--toggle-collect="$toggle")

valgrind "${args[@]}" "$@" >"$work/stdout" 2>"$work/stderr" || {
    cat "$work/stdout" "$work/stderr" >&2
    echo "callgrind-bench: the command failed" >&2
    exit 1
}
cat "$work/stdout"

if [[ -z "$guest" ]]; then
    guest=$(awk -F': ' '/guest instructions a run:/ { s += $2 } END { printf "%.0f", s }' "$work/stdout")
fi
host=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
if [[ -z "$guest" || "$guest" == "0" ]]; then
    echo "callgrind-bench: $host host instructions; no guest instruction count (pass --guest N)"
    exit 0
fi
awk -v h="$host" -v g="$guest" 'BEGIN {
    printf "callgrind-bench: %d host instructions, %d guest instructions, %.1f host per guest\n", h, g, h / g }'
echo "callgrind-bench: host instructions per guest instruction by function (self, then inclusive):"
callgrind_annotate --threshold=100 "$out" 2>/dev/null |
    awk -v g="$guest" -v top="$top" '
        /^-+$/ { rule++; next }
        rule >= 4 && $1 ~ /^[0-9,]+$/ && n < top {
            v = $1; gsub(",", "", v); $1 = ""; printf "  %8.2f %s\n", v / g, $0; n++ }'
callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
    awk -v g="$guest" -v top="$top" '
        /^-+$/ { rule++; next }
        rule >= 4 && $1 ~ /^[0-9,]+$/ && n < top {
            v = $1; gsub(",", "", v); $1 = ""; printf "  %8.2f %s\n", v / g, $0; n++ }'
