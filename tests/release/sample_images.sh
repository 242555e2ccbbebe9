#!/bin/sh
# A pair of images in FOLDER, for the release checks and the benchmark: an
# e8.rom of 8 KiB of 55h that names all of itself (length 2000h), and an
# n80.rom of 32 KiB of zeros.
#   sample_images.sh FOLDER
set -eu
mkdir -p "$1"
head -c 8192 /dev/zero | tr '\0' '\125' >"$1/e8.rom"
printf '\000\040' | dd of="$1/e8.rom" bs=1 seek=5 conv=notrunc status=none
head -c 32768 /dev/zero >"$1/n80.rom"
