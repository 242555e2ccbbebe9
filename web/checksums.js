// Checksums of ROM images as dump lists give them: CRC32 (the zip and PNG
// polynomial) and SHA-1, both in lower-case hex. SHA-1 comes from Web Crypto
// where the page has it (a secure origin: a file, https, localhost), and from
// Sha1 below where it has not (plain http from another host). Runs in the
// Worker.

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
export class Crc32 {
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

// SHA-1 (FIPS 180-4) fed chunk by chunk.
class Sha1 {
  constructor() {
    this.h = new Uint32Array([0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]);
    this.block = new Uint8Array(64);
    this.filled = 0;
    this.length = 0;
    this.w = new Uint32Array(80);
  }

  update(bytes) {
    this.length += bytes.length;
    let at = 0;
    if (this.filled > 0) {
      const taken = Math.min(64 - this.filled, bytes.length);
      this.block.set(bytes.subarray(0, taken), this.filled);
      this.filled += taken;
      at = taken;
      if (this.filled < 64) return this;
      this.compress(this.block, 0);
      this.filled = 0;
    }
    for (; at + 64 <= bytes.length; at += 64) this.compress(bytes, at);
    this.block.set(bytes.subarray(at), 0);
    this.filled = bytes.length - at;
    return this;
  }

  compress(bytes, at) {
    const w = this.w;
    for (let i = 0; i < 16; ++i, at += 4) {
      w[i] = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    }
    for (let i = 16; i < 80; ++i) {
      const x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
      w[i] = (x << 1) | (x >>> 31);
    }
    let [a, b, c, d, e] = this.h;
    for (let i = 0; i < 80; ++i) {
      let f;
      let k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const t = (((a << 5) | (a >>> 27)) + f + e + k + w[i]) >>> 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = t;
    }
    const h = this.h;
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }

  digest() {
    const bits = this.length * 8;
    const tail = new Uint8Array(this.filled < 56 ? 64 : 128);
    tail.set(this.block.subarray(0, this.filled));
    tail[this.filled] = 0x80;
    const view = new DataView(tail.buffer);
    view.setUint32(tail.length - 8, Math.floor(bits / 0x100000000));
    view.setUint32(tail.length - 4, bits >>> 0);
    for (let at = 0; at < tail.length; at += 64) this.compress(tail, at);
    const out = new Uint8Array(20);
    for (let i = 0; i < 5; ++i) new DataView(out.buffer).setUint32(4 * i, this.h[i]);
    return out;
  }
}

const hexOf32 = (n) => n.toString(16).padStart(8, '0');
const hexOfBytes = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

export async function checksums(bytes) {
  const crc32 = hexOf32(new Crc32().update(bytes).value());
  const subtle = self.crypto && self.crypto.subtle;
  const sha1 = subtle ? new Uint8Array(await subtle.digest('SHA-1', bytes)) : new Sha1().update(bytes).digest();
  return {size: bytes.length, crc32, sha1: hexOfBytes(sha1)};
}
