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

module.exports = {crc32, zip};
