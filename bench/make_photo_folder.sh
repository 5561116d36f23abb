#!/usr/bin/env bash
# Makes a folder of N camera photos of 12 MP (4000x3000 JPEG) for the browsing
# benchmark, from the real photos of Debian's lomiri-wallpapers-16.04 (installed by
# scripts/install-deps.sh). Distinct photos are hard-linked under further names,
# so the folder costs little disk. Usage: make_photo_folder.sh OUTDIR [N=500]
set -euo pipefail
out=${1:?usage: make_photo_folder.sh OUTDIR [N]}
n=${2:-500}
src=/usr/share/backgrounds
ls "$src"/*.jpg >/dev/null 2>&1 || { echo "no photos in $src: run scripts/install-deps.sh" >&2; exit 1; }
mkdir -p "$out/.base"
i=0
for f in "$src"/*.jpg; do
  b="$out/.base/base_$i.jpg"
  [ -f "$b" ] || convert "$f" -resize '4000x3000^' -gravity center -extent 4000x3000 -quality 92 "$b"
  i=$((i + 1))
done
bases=("$out"/.base/base_*.jpg)
for ((k = 0; k < n; k++)); do
  t=$(printf "%s/photo_%04d.jpg" "$out" "$k")
  [ -e "$t" ] || ln "${bases[$((k % ${#bases[@]}))]}" "$t"
done
echo "$out: $n photos"
