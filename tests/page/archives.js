// Zip archives made by the tests, byte by byte, so that each case can hold
// exactly the entries, methods, flags and sizes it needs.
'use strict';

const zlib = require('node:zlib');

const kCrcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// CRC32 as zip has it, written here apart from the page's own.
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
// As the page shows it: eight lower-case hex digits.
const crc32Hex = (bytes) => crc32(bytes).toString(16).padStart(8, '0');

// An archive of `entries`: {name, bytes, method = 8 (deflate) | 0 (stored) |
// any other number, flags = 0, size, crc}. `size` and `crc` stand in for the
// true figures in the headers, to make a damaged or lying archive; `packed`
// stands in for the packed bytes, `localName` for the name in the local
// header, and `extra` is the extra field of the directory record. The end
// record has `comment`.
function zip(entries, {comment = Buffer.alloc(0)} = {}) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const method = entry.method === undefined ? 8 : entry.method;
    const packed = entry.packed || (method === 8 ? zlib.deflateRawSync(entry.bytes) : entry.bytes);
    const name = Buffer.from(entry.name, 'utf8');
    const size = entry.size === undefined ? entry.bytes.length : entry.size;
    const crc = entry.crc === undefined ? crc32(entry.bytes) : entry.crc;
    const flags = (entry.flags || 0) | 0x800;  // names in UTF-8

    // The 26 bytes from "version needed" to the name's length, which a local
    // header and its directory record share.
    const common = Buffer.alloc(26);
    common.writeUInt16LE(20, 0);
    common.writeUInt16LE(flags, 2);
    common.writeUInt16LE(method, 4);
    common.writeUInt32LE(crc, 10);
    common.writeUInt32LE(packed.length, 14);
    common.writeUInt32LE(size, 18);
    common.writeUInt16LE(name.length, 22);

    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034B50, 0);
    common.copy(local, 4);

    const localName = entry.localName === undefined ? name : Buffer.from(entry.localName, 'utf8');
    local.writeUInt16LE(localName.length, 26);
    locals.push(local, localName, packed);

    const extra = entry.extra || Buffer.alloc(0);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014B50, 0);
    record.writeUInt16LE(20, 4);  // version made by
    common.copy(record, 6);
    record.writeUInt16LE(extra.length, 30);
    record.writeUInt32LE(offset, 42);
    central.push(record, name, extra);
    offset += local.length + localName.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054B50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  end.writeUInt16LE(comment.length, 20);
  return Buffer.concat([...locals, directory, end, comment]);
}

// A stream of bits as deflate packs them, from the lowest bit of each byte:
// `bits(value, count)` writes a value from its lowest bit, `huffman([code,
// length])` a Huffman code from its first bit, the highest, and `done()`
// gives the bytes, the last one filled with zeros.
function bitWriter() {
  const out = [];
  let acc = 0;
  let held = 0;
  const bits = (value, count) => {
    for (let i = 0; i < count; ++i) {
      acc |= ((value >>> i) & 1) << held;
      if (++held === 8) {
        out.push(acc);
        acc = 0;
        held = 0;
      }
    }
  };
  const huffman = ([code, length]) => {
    for (let i = length - 1; i >= 0; --i) bits((code >>> i) & 1, 1);
  };
  const done = () => Buffer.from(held > 0 ? [...out, acc] : out);
  return {bits, huffman, done};
}

// The canonical codes of `lengths`, [code, length] for each symbol.
function canonical(lengths) {
  const next = [];
  for (let length = 1, code = 0; length <= 15; ++length) {
    code = (code + lengths.filter((l) => l === length - 1 && l > 0).length) << 1;
    next[length] = code;
  }
  return lengths.map((length) => (length === 0 ? [0, 0] : [next[length]++, length]));
}

const kCodeLengthOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

// The header of a block of codes of its own (the last block where `last`),
// with `literalLengths` and `distanceLengths` given in full, each length in
// 4 bits by a code of code lengths that gives 0 to 15 4 bits each.
function dynamicHeader({bits, huffman}, literalLengths, distanceLengths, last) {
  bits(last ? 1 : 0, 1);
  bits(2, 2);
  bits(literalLengths.length - 257, 5);
  bits(distanceLengths.length - 1, 5);
  bits(19 - 4, 4);
  for (const symbol of kCodeLengthOrder) bits(symbol < 16 ? 4 : 0, 3);
  for (const length of [...literalLengths, ...distanceLengths]) huffman([length, 4]);
}

// Deflated data made here bit by bit: `blocks` small blocks of codes of
// their own, whose code lengths each run from 1 to 15 bits (a complete code
// of 16 symbols, each block's symbols and lengths in an order of its own),
// each with literals and copies drawn from a fixed seed. Gives {packed,
// bytes}: the stream, and the bytes it inflates to.
function longCodeBlocks(blocks, {seed = 1, items = 24} = {}) {
  let state = seed >>> 0;
  const random = (below) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 8) % below;
  };
  const writer = bitWriter();
  const {bits, huffman} = writer;
  const kChain = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15];
  const rotated = (count) => {
    const turn = random(count);
    return kChain.map((_, i) => kChain[(i + turn) % kChain.length]);
  };
  const kLengthBase = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
                       163, 195, 227];
  const kLengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5];
  const kDistanceBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193];
  const kDistanceExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6];
  const bytes = [];
  for (let block = 0; block < blocks; ++block) {
    // 14 literals, the end of the block and one length code; distance codes 0 to 15.
    const literals = [];
    while (literals.length < 14) {
      const literal = random(256);
      if (!literals.includes(literal)) literals.push(literal);
    }
    const lengthSymbol = 257 + random(28);
    const symbols = [...literals, 256, lengthSymbol];
    const literalLengths = new Array(lengthSymbol + 1).fill(0);
    rotated(16).forEach((length, i) => {
      literalLengths[symbols[i]] = length;
    });
    const distanceLengths = rotated(16);
    const literalCodes = canonical(literalLengths);
    const distanceCodes = canonical(distanceLengths);
    dynamicHeader(writer, literalLengths, distanceLengths, block === blocks - 1);
    for (let item = 0; item < items; ++item) {
      if (bytes.length < 256 || random(4) !== 0) {
        const literal = literals[random(literals.length)];
        huffman(literalCodes[literal]);
        bytes.push(literal);
        continue;
      }
      const lengthExtra = random(1 << kLengthExtra[lengthSymbol - 257]);
      const length = kLengthBase[lengthSymbol - 257] + lengthExtra;
      const distanceSymbol = random(16);
      const distanceExtra = random(1 << kDistanceExtra[distanceSymbol]);
      const distance = kDistanceBase[distanceSymbol] + distanceExtra;
      huffman(literalCodes[lengthSymbol]);
      bits(lengthExtra, kLengthExtra[lengthSymbol - 257]);
      huffman(distanceCodes[distanceSymbol]);
      bits(distanceExtra, kDistanceExtra[distanceSymbol]);
      for (let i = 0; i < length; ++i) bytes.push(bytes[bytes.length - distance]);
    }
    huffman(literalCodes[256]);
  }
  return {packed: writer.done(), bytes: Buffer.from(bytes)};
}

const kCopyBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193];
const kCopyExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6];

// Deflated data made here bit by bit, as zlib's deflate never writes it:
// one last block of `items`, each a byte (a literal) or {length, distance}
// (a copy of 3 to 10 bytes, from up to 256 back, where the bytes so far may
// not reach). Its codes are the fixed ones, or with `distanceLengths` its
// own: a complete code of every literal and the lengths of 3 to 10, and
// those lengths for distance codes 0 on. Gives {packed, bytes}: the stream,
// and what it inflates to (a zero for a byte from before the first).
function deflateItems(items, {distanceLengths} = {}) {
  const writer = bitWriter();
  const literalLengths = distanceLengths ? Array.from({length: 265}, (_, n) => (n < 247 ? 8 : 9)) :
      Array.from({length: 288}, (_, n) => (n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8));
  const distances = canonical(distanceLengths || new Array(32).fill(5));
  const literals = canonical(literalLengths);
  if (distanceLengths) {
    dynamicHeader(writer, literalLengths, distanceLengths, true);
  } else {
    writer.bits(1, 1);
    writer.bits(1, 2);
  }
  const bytes = [];
  for (const item of items) {
    if (typeof item === 'number') {
      writer.huffman(literals[item]);
      bytes.push(item);
      continue;
    }
    const {length, distance} = item;
    if (length < 3 || length > 10) throw new Error(`a copy of ${length} bytes, which deflateItems does not write`);
    const code = kCopyBase.findLastIndex((base) => base <= distance);
    if (distances[code][1] === 0) throw new Error(`no code for a distance of ${distance}`);
    writer.huffman(literals[254 + length]);
    writer.huffman(distances[code]);
    writer.bits(distance - kCopyBase[code], kCopyExtra[code]);
    for (let i = 0; i < length; ++i) bytes.push(bytes.length >= distance ? bytes[bytes.length - distance] : 0);
  }
  writer.huffman(literals[256]);
  return {packed: writer.done(), bytes: Buffer.from(bytes)};
}


// Where the last end record of `archive` begins: the offset of its signature.
const endOf = (archive) => archive.lastIndexOf(Buffer.from([0x50, 0x4B, 0x05, 0x06]));

// A copy of `archive` that `change(copy, at)` changed, `at` being where its
// last end record begins.
function withEnd(archive, change) {
  const copy = Buffer.from(archive);
  change(copy, endOf(copy));
  return copy;
}


module.exports = {crc32, crc32Hex, deflateItems, endOf, longCodeBlocks, withEnd, zip};
