// Made-up byte images, in the same patterns as the native tests' own.
'use strict';

// An extension image of `size` bytes with no zero byte outside its header,
// its length field set to `field` where the file is long enough to hold it.
function extension(size, field) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) bytes[i] = (i % 251) + 1;
  if (size > 5) bytes[5] = field & 0xFF;
  if (size > 6) bytes[6] = field >> 8;
  return bytes;
}

// A target image in a pattern of its own, so that a byte touched by mistake shows.
function target(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) bytes[i] = 0xFF - (i % 253);
  return bytes;
}

module.exports = {extension, target};
