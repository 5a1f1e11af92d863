#!/bin/sh
# Renders the application icon's PNG sizes for the hicolor theme from
# holvane.svg. Run by hand after a change to the SVG; the PNGs are committed
# and the packaging tests check that they still match it.
# usage: make_icons.sh [OUTPUT-FOLDER]   (default: hicolor/ beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/hicolor}
id=example.holvane.Holvane
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$out/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    -o "$out/${size}x${size}/apps/$id.png" "$here/holvane.svg"
done
