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
convert -seed 3 -size 9x6 plasma:fractal -depth 8 -alpha off -compress None PSD:rgb3.psd
# The same picture RLE-packed: ImageMagick ends every PackBits row with a
# 0x80 byte after the row is full.
convert -seed 3 -size 9x6 plasma:fractal -depth 8 -alpha off -compress RLE PSD:rgb3rle.psd
# A document with a transparent composite and three layers: one inside the
# canvas, one reaching its corner, one hanging over the left and bottom edges.
convert -seed 4 -size 10x8 plasma:fractal -depth 8 -alpha set \
    -channel A -fx "0.3+0.5*i/w" +channel \
    \( -size 4x3 xc:"rgba(255,0,0,0.5)" -repage +2+1 \) \
    \( -size 6x5 gradient:"rgba(0,255,0,1)-rgba(0,0,255,0)" -repage +5+4 \) \
    \( -size 3x3 xc:"rgba(9,8,7,1)" -repage -1+6 \) \
    -depth 8 -compress None PSD:layers.psd
# RLE layers, among them an opaque one (no transparency channel) offset
# from the canvas, and one hanging over the left and bottom edges.
convert -seed 4 -size 10x8 plasma:fractal -depth 8 -alpha set \
    -channel A -fx "0.3+0.5*i/w" +channel \
    \( -size 4x3 xc:"rgba(255,0,0,0.5)" -repage +2+1 \) \
    \( -seed 6 -size 5x4 plasma:fractal -alpha off -repage +4+3 \) \
    \( -size 3x3 xc:"rgba(9,8,7,1)" -repage -1+6 \) \
    -depth 8 -compress RLE PSD:layersrle.psd
for f in rgb24.bmp pal8.bmp rle8.bmp; do convert "$f" -depth 8 "rgba:${f%.bmp}.bmp.rgba"; done
for f in rgb3.psd rgb3rle.psd; do convert "$f[0]" -depth 8 "rgba:$f.rgba"; done
for f in layers.psd layersrle.psd; do
    for i in 1 2 3; do
        convert "$f[$i]" -depth 8 "rgba:$f.$i.rgba"
        identify -format "%w %h %X %Y\n" "$f[$i]" > "$f.$i.geometry"
    done
done
