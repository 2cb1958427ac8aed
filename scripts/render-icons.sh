#!/usr/bin/env bash
# Renders the program's icon, data/icons/hicolor/scalable/apps/disktest.svg, into
# the PNGs beside it (16 to 256 pixels, the hicolor theme's layout). Run it after
# changing the SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh librsvg2-bin
icons=data/icons/hicolor
for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" "$icons/scalable/apps/disktest.svg" \
    --output "$icons/${size}x${size}/apps/disktest.png"
done
