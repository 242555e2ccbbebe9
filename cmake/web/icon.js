// Writes the page's icon as a PNG of SIZE by SIZE pixels: a ROM chip, light
// on the page's dark blue, with its pins, drawn here so that no image comes
// from elsewhere.
//   node icon.js OUT.png SIZE
'use strict';

const fs = require('node:fs');
const zlib = require('node:zlib');

const [out, sizeText] = process.argv.slice(2);
const size = Number(sizeText);
const kBack = [0x1d, 0x35, 0x57];
const kChip = [0xf1, 0xfa, 0xee];
const kPin = [0xa8, 0xda, 0xdc];
const at = (fraction) => Math.round(fraction * size);
// The colour of the pixel at x, y: the chip's body, its pins on both sides, or the background.
function colour(x, y) {
  const inBody = x >= at(0.3) && x < at(0.7) && y >= at(0.2) && y < at(0.8);
  if (inBody) return kChip;
  const pinRow = y >= at(0.24) && y < at(0.76) && Math.floor((y - at(0.24)) / at(0.04)) % 2 === 0;
  const pinColumn = (x >= at(0.22) && x < at(0.3)) || (x >= at(0.7) && x < at(0.78));
  return pinRow && pinColumn ? kPin : kBack;
}
// Each line of pixels as PNG's filter type 2 gives it, the difference from
// the line above (none above the first), zero almost everywhere: a small file.
const stride = size * 3;
const pixels = Buffer.alloc(size * stride);
for (let y = 0; y < size; ++y) {
  for (let x = 0; x < size; ++x) pixels.set(colour(x, y), y * stride + x * 3);
}
const lines = Buffer.alloc(size * (1 + stride));
for (let y = 0; y < size; ++y) {
  lines[y * (1 + stride)] = 2;
  for (let i = 0; i < stride; ++i) {
    const above = y > 0 ? pixels[(y - 1) * stride + i] : 0;
    lines[y * (1 + stride) + 1 + i] = (pixels[y * stride + i] - above) & 0xFF;
  }
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header.set([8, 2, 0, 0, 0], 8);  // 8 bits a channel, RGB, deflate, no filter choice, not interlaced
fs.writeFileSync(out, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                                     chunk('IDAT', zlib.deflateSync(lines, {level: 9})), chunk('IEND', Buffer.alloc(0))]));
