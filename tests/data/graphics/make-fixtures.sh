#!/bin/sh
# Rebuilds the picture fixtures with ImageMagick and what ImageMagick reads
# back from them (raw R G B A bytes, rows top to bottom). The readers'
# tests compare their frames with these dumps.
set -e
cd "$(dirname "$0")"
plasma="-seed 5 -size 13x7 plasma:fractal"
convert $plasma -type TrueColor BMP3:rgb24.bmp
convert $plasma -colors 64 -type Palette -compress None BMP3:pal8.bmp
convert $plasma -colors 64 -type Palette -compress RLE BMP3:rle8.bmp
# PSDs are stored uncompressed: ImageMagick ends every PackBits row with a
# 0x80 byte, which the engine (like the original) reads as a run of 129 and
# reports as an overrun.
convert -seed 3 -size 9x6 plasma:fractal -depth 8 -alpha off -compress None PSD:rgb3.psd
# A document with a transparent composite and three layers: one inside the
# canvas, one reaching its corner, one hanging over the left and bottom edges.
convert -seed 4 -size 10x8 plasma:fractal -depth 8 -alpha set \
    -channel A -fx "0.3+0.5*i/w" +channel \
    \( -size 4x3 xc:"rgba(255,0,0,0.5)" -repage +2+1 \) \
    \( -size 6x5 gradient:"rgba(0,255,0,1)-rgba(0,0,255,0)" -repage +5+4 \) \
    \( -size 3x3 xc:"rgba(9,8,7,1)" -repage -1+6 \) \
    -depth 8 -compress None PSD:layers.psd
for f in rgb24.bmp pal8.bmp rle8.bmp; do convert "$f" -depth 8 "rgba:${f%.bmp}.bmp.rgba"; done
convert "rgb3.psd[0]" -depth 8 rgba:rgb3.psd.rgba
for i in 1 2 3; do
    convert "layers.psd[$i]" -depth 8 "rgba:layers.psd.$i.rgba"
    identify -format "%w %h %X %Y\n" "layers.psd[$i]" > "layers.psd.$i.geometry"
done
