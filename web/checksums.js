// Checksums of ROM images as dump lists give them: CRC32 (the zip and PNG
// polynomial) and SHA-1, both in lower-case hex. Runs in the Worker.
'use strict';

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

// A CRC32 fed chunk by chunk, so that an archive's entry is checked as it
// inflates.
class Crc32 {
  constructor() {
    this.state = 0xFFFFFFFF;
  }

  update(bytes) {
    let c = this.state;
    for (let i = 0; i < bytes.length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    this.state = c;
    return this;
  }

  value() {
    return (this.state ^ 0xFFFFFFFF) >>> 0;
  }
}

const hexOf32 = (n) => n.toString(16).padStart(8, '0');

async function checksums(bytes) {
  const sha1 = new Uint8Array(await crypto.subtle.digest('SHA-1', bytes));
  return {
    size: bytes.length,
    crc32: hexOf32(new Crc32().update(bytes).value()),
    sha1: Array.from(sha1, (b) => b.toString(16).padStart(2, '0')).join(''),
  };
}
