#!/bin/sh
# Renders the application icon files beside this script from orvalia-mark.svg:
#   32x32.png, 128x128.png, 128x128@2x.png  packaging images, transparent outside the tile
#   icon.ico   32, 16, 24, 48, 64 and 256 px, all RGBA; its 32 px image is the tray and window
#              image, so that one is fully opaque (the tile's colour fills the rounded corners)
#   icon.icns  PNG entries for 16 to 256 px
# Needs rsvg-convert (librsvg2-bin), ImageMagick and python3. The outputs are committed.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_svg="$here/orvalia-mark.svg"
tile_colour=$(sed -n 's/.*id="tile"[^>]*fill="\([^"]*\)".*/\1/p' "$source_svg")
[ -n "$tile_colour" ] || { echo "make-icons.sh: no fill on #tile in $source_svg" >&2; exit 1; }
if command -v magick >/dev/null 2>&1; then imagemagick=magick; else imagemagick=convert; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$source_svg" --output "$work/$size.png"
done
cp "$work/32.png" "$here/32x32.png"
cp "$work/128.png" "$here/128x128.png"
cp "$work/256.png" "$here/128x128@2x.png"

# -alpha set keeps an alpha channel on the flattened image, so it is stored with 32 bits per pixel.
"$imagemagick" "$work/32.png" -background "$tile_colour" -alpha remove -alpha set "$work/32-opaque.png"
"$imagemagick" "$work/32-opaque.png" "$work/16.png" "$work/24.png" "$work/48.png" "$work/64.png" \
  "$work/256.png" -type TrueColorAlpha -strip -define png:exclude-chunks=date,time "$here/icon.ico"

# The icns container: "icns", the file's length, then typed entries, each a type code, the entry's
# length (header included) and a PNG stream; all lengths big-endian.
python3 - "$here/icon.icns" \
  icp4="$work/16.png" icp5="$work/32.png" ic11="$work/32.png" ic12="$work/64.png" \
  ic07="$work/128.png" ic13="$work/256.png" ic08="$work/256.png" <<'PY'
import struct
import sys

entries = b""
for argument in sys.argv[2:]:
    kind, path = argument.split("=", 1)
    with open(path, "rb") as png:
        data = png.read()
    entries += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
with open(sys.argv[1], "wb") as icns:
    icns.write(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)
PY
