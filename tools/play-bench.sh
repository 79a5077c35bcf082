#!/usr/bin/env bash
# Measures the windowed demo on this machine (never a test: the figures are
# the machine's): frames per second in play and with fast-forward held (wall
# time from /usr/bin/time -v), and the longest gap in the sound SDL's "disk"
# driver wrote, as a run of silent samples. Needs a display or xvfb-run,
# xdotool and a built build/release.
#   usage: tools/play-bench.sh [build dir] [frames]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
frames="${2:-1200}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$frames"
fi
bios="$(realpath "$build/bios/gba_bios.bin")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$(realpath "$build/Zethport")" "$work/Zethport"
cp "$build/tests/roms/demo.gba" "$work/demo.gba"
printf '[Menu]\nscale = 2\nfast_forward_multiplier = 8\n' >"$work/config.ini"

# One run: prints "fps=<frames per wall second> gap_ms=<longest silence>".
run() {
  local hold="$1"
  rm -f "$work/audio.raw" "$work/time.txt"
  (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    /usr/bin/time -v -o "$work/time.txt" ./Zethport --rom demo.gba \
    --bios "$bios" --window --no-launcher \
    --frames "$frames" >"$work/out.txt" 2>"$work/err.txt") &
  local pid=$!
  if [ -n "$hold" ]; then
    local w=""
    for _ in $(seq 100); do
      w="$(xdotool search --onlyvisible --name Zethport 2>/dev/null | head -1 || true)"
      [ -n "$w" ] && break
      sleep 0.05
    done
    [ -n "$w" ] && xdotool windowfocus --sync "$w" keydown "$hold"
  fi
  wait "$pid"
  [ -n "$hold" ] && xdotool keyup "$hold"
  python3 - "$work" <<'PY'
import re, struct, sys
work = sys.argv[1]
t = open(work + "/time.txt").read()
m = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", t)
wall = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
out = open(work + "/out.txt").read()
ppu = int(re.findall(r"ppu_frames=(\d+)", out)[-1])
shown = int(re.findall(r"frames_presented=(\d+)", out)[-1])
gap = 0
try:
    raw = open(work + "/audio.raw", "rb").read()
    # SDL's disk driver writes the device format: 32-bit float mono, 48 kHz.
    samples = struct.unpack("<%df" % (len(raw) // 4), raw[: len(raw) // 4 * 4])
    run_len = longest = 0
    for s in samples[48000:]:  # past the first second
        run_len = run_len + 1 if s == 0.0 else 0
        longest = max(longest, run_len)
    gap = longest / 48.0
except FileNotFoundError:
    pass
print("ppu_fps=%.1f presented_fps=%.1f longest_silence_ms=%.1f" % (ppu / wall, shown / wall, gap))
PY
}
echo "play:         $(run "")"
echo "fast-forward: $(run Tab)"
