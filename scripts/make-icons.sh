#!/usr/bin/env bash
# Regenerates every raster icon from the one padlock source, src/resources/veldrin.svg:
# the PNG sizes of the freedesktop hicolor theme and the Windows .ico. The results are committed,
# so a build never needs a converter; run this again only after changing the SVG.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."

source_svg=src/resources/veldrin.svg
out=packaging/icons
# The one list of sizes, which CMake reads too: the program shows these and the package installs them.
read -ra sizes <"$out/sizes"
# An .ico holds no image larger than 256 pixels.
ico_sizes=()
for size in "${sizes[@]}"; do
    if ((size <= 256)); then
        ico_sizes+=("$size")
    fi
done

for tool in rsvg-convert convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "make-icons: $tool is missing (apt-get install librsvg2-bin imagemagick)" >&2
        exit 1
    fi
done

mkdir -p "$out"
for size in "${sizes[@]}"; do
    # rsvg renders each size from the vector source, so small sizes stay sharp instead of being
    # shrunk from one large bitmap.
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        --output "$out/veldrin-$size.png" "$source_svg"
    # Drop timestamps and other text chunks so that regenerating gives identical bytes.
    convert "$out/veldrin-$size.png" -strip -define png:exclude-chunks=date,time \
        "PNG32:$out/veldrin-$size.png"
done

ico_inputs=()
for size in "${ico_sizes[@]}"; do
    ico_inputs+=("$out/veldrin-$size.png")
done
convert "${ico_inputs[@]}" packaging/windows/veldrin.ico

echo "make-icons: wrote ${#sizes[@]} PNG sizes to $out and packaging/windows/veldrin.ico"
