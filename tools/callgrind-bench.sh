#!/usr/bin/env bash
# Host instructions per guest instruction of a benchmark command, measured by
# callgrind (valgrind), with the functions that take them.
#
#   tools/callgrind-bench.sh [--toggle FUNCTION] [--guest N] [--top N] [--out FILE] -- COMMAND...
#
# The guest instruction count is the sum of the "guest instructions a run:"
# lines the command prints (halvane_bench and its translated variants do), or
# --guest N. With --toggle only what runs inside FUNCTION is counted (for
# example runtime_dispatch for the translated runs only); without it the whole
# process is. Examples:
#   tools/callgrind-bench.sh -- build/release/halvane_bench --frames 60 --runs 1 --no-idle
#   tools/callgrind-bench.sh --toggle runtime_dispatch -- \
#       build/release/halvane_bench_aot --frames 60 --runs 1 --no-idle
set -euo pipefail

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
