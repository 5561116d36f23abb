#!/usr/bin/env bash
# Compares the batch export with a libvips C pipeline and ImageMagick's
# convert on the same job and photos, in one run, and measures the full
# adjustment chain, the gain of a second worker and the peak memory.
# Usage: bench/compare_export.sh [BUILD_DIR] [COPIES]
# The photos are made in a temporary folder and removed afterwards.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$(cd "${1:-$HERE/../build}" && pwd)"
COPIES="${2:-20}"
CLI="$BUILD/bin/tavelo-cli"
[ -x "$CLI" ] || { echo "build tavelo-cli first ($CLI)"; exit 1; }

# Benchmark-only tools and a real photograph.
need=()
for p in libvips-dev libvips-tools imagemagick lomiri-wallpapers-16.04 time bc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cc -O2 -o "$WORK/vips_export_job" "$HERE/vips_export_job.c" $(pkg-config --cflags --libs vips)

# A 24 MP test photo (6000 x 4000) scaled up from a 13 MP camera photo.
SRC=/usr/share/backgrounds/Dragonfly_by_Bolly.jpg
vips resize "$SRC" "$WORK/big.v" 1.4205
vips crop "$WORK/big.v" "$WORK/photo.jpg[Q=92]" 0 250 6000 4000
rm -f "$WORK/big.v"
mkdir -p "$WORK/in"
for i in $(seq -w 1 "$COPIES"); do cp "$WORK/photo.jpg" "$WORK/in/photo$i.jpg"; done
KEY="$("$CLI" key "$WORK/photo.jpg" | cut -f1)"
"$CLI" params make --set JPEG_Quality=90 -o "$WORK/q90.dt"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
run() {  # run LABEL COMMAND...: prints seconds, keeps peak memory in $WORK/LABEL.mem
  local label="$1"; shift
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$WORK/$label.mem" "$@" >/dev/null
  t1=$(now)
  elapsed "$t0" "$t1"
}
fresh() { rm -rf "$WORK/out"; mkdir -p "$WORK/out"; }

# The comparison job.
mkdir -p "$WORK/nde-job"
"$CLI" chain make -o "$WORK/nde-job/$KEY.ndeg" "19/1/13/128/242/0/255/0" "2/1/0/0/20" "1/1/0/0/0/0/0/1.1"
fresh; T_OURS=$(run ours "$CLI" export --adjustments "$WORK/nde-job" --params "$WORK/q90.dt" --format jpg \
  --size pct:50:50 --jobs 2 -o "$WORK/out" "$WORK"/in/*.jpg)
fresh; T_VIPS=$(run vips "$WORK/vips_export_job" "$WORK/out" "$WORK"/in/*.jpg)
fresh; t0=$(now)
for f in "$WORK"/in/*.jpg; do
  convert "$f" -level 5%,95% -modulate 100,120 -gamma 1.1 -resize 50% -quality 90 "$WORK/out/$(basename "$f")"
done
T_IM=$(elapsed "$t0" "$(now)")

# The full twelve-slot chain (auto-enhance off), half size.
mkdir -p "$WORK/nde-full"
AE="$("$CLI" effect default 16 | sed 's#^16/1/#16/0/#')"
"$CLI" chain make -o "$WORK/nde-full/$KEY.ndeg" "$AE" "10/1/90/0/1/clWhite/3/0/0" "1/1/10/5/8/12/-5/1.1" \
  "19/1/13/128/242/0/255/0" "2/1/10/-5/20" "4/1/10/-5/8/0" "3/1/10/5/-5/30/90/0" \
  "18/1/0,0,64,70,192,200,255,255|0,0,255,255|0,0,255,255|0,0,255,255/0" "12/1/181/50/102/1" \
  "22/1/23/20/10/0/clBlack" "10/1/1.5/1/1/clWhite/3/0/0" "17/1/100/80/100/80/clWhite"
full() {  # full LABEL JOBS CPUS
  fresh
  run "$1" taskset -c "$3" "$CLI" export --adjustments "$WORK/nde-full" --params "$WORK/q90.dt" --format jpg \
    --size pct:50:50 --jobs "$2" -o "$WORK/out" "$WORK"/in/*.jpg
}
T_FULL1=$(full full1 1 0)
T_FULL2=$(full full2 2 0,1)

BITMAP_KB=$((6000 * 4000 * 3 / 1024))
printf '%-52s %8s\n' "run ($COPIES photos of 24 MP)" "seconds"
printf '%-52s %8.2f\n' "ours: job, 2 workers" "$T_OURS" "libvips C pipeline: job" "$T_VIPS" \
  "ImageMagick convert: job" "$T_IM" "ours: twelve slots, 1 worker on 1 core" "$T_FULL1" \
  "ours: twelve slots, 2 workers on 2 cores" "$T_FULL2"
echo
printf 'job time / libvips          %.2f  (target <= 0.50)\n' "$(echo "$T_OURS / $T_VIPS" | bc -l)"
printf 'job time / ImageMagick      %.2f  (target <= 0.20)\n' "$(echo "$T_OURS / $T_IM" | bc -l)"
printf 'twelve slots, s per photo on one core: %.2f  (target <= 0.60)\n' "$(echo "$T_FULL1 / $COPIES" | bc -l)"
printf 'throughput of 2 workers / 1 worker:    %.2f  (target >= 1.70)\n' "$(echo "$T_FULL1 / $T_FULL2" | bc -l)"
printf 'peak memory, 2 workers: %d MB = %.2f full-size bitmaps per worker (target <= 3)\n' \
  "$(($(cat "$WORK/full2.mem") / 1024))" "$(echo "$(cat "$WORK/full2.mem") / $BITMAP_KB / 2" | bc -l)"
printf 'peak memory, 1 worker:  %d MB = %.2f full-size bitmaps\n' \
  "$(($(cat "$WORK/full1.mem") / 1024))" "$(echo "$(cat "$WORK/full1.mem") / $BITMAP_KB" | bc -l)"
