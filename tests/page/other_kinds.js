// Made-up files of the kinds that the page asks about (web/file_kind.js):
// other archives and packed files, each its kind's first bytes before an
// image, and tar archives with a header made here.
'use strict';

const zlib = require('node:zlib');

// A tar header for one file `name` of `size` bytes: POSIX's "ustar\0" "00",
// or GNU's "ustar  \0"; its checksum right, or as `sum` changes it.
function tarHeader(name, size, {gnu = false, sum = (right) => right, mode = '0000644'} = {}) {
  const header = Buffer.alloc(512);
  header.write(name, 0, 'latin1');
  header.write(`${mode}\0`, 100, 'latin1');
  header.write('0000000\0', 108, 'latin1');
  header.write('0000000\0', 116, 'latin1');
  header.write(`${size.toString(8).padStart(11, '0')}\0`, 124, 'latin1');
  header.write('14000000000\0', 136, 'latin1');
  header.write('0', 156, 'latin1');
  header.write(gnu ? 'ustar  \0' : 'ustar\x0000', 257, 'latin1');
  header.fill(0x20, 148, 156);
  let right = 0;
  for (const byte of header) right += byte;
  // Six octal digits, a NUL and a space, as tar writes it.
  header.write(`${sum(right).toString(8).padStart(6, '0')}\0 `, 148, 'latin1');
  return header;
}

// `bytes` as the one file of a tar archive: its header, its data in blocks
// of 512, and the two zero blocks that end the archive.
function tarOf(name, bytes, options) {
  const padding = Buffer.alloc((512 - (bytes.length % 512)) % 512);
  return Buffer.concat([tarHeader(name, bytes.length, options), bytes, padding, Buffer.alloc(1024)]);
}

// Each kind as a file begins: its first bytes, then `bytes` (none of these
// is a real stream of its kind but gzip's; they look like one).
const kKindStarts = {
  '7z': [0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C],
  'RAR 4': [0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00],
  'RAR 5': [0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00],
  'xz': [0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00],
  'bzip2': [...Buffer.from('BZh9'), 0x31, 0x41, 0x59, 0x26, 0x53, 0x59],
  'zstd': [0x28, 0xB5, 0x2F, 0xFD],
};
const startingAs = (kind, bytes) => Buffer.concat([Buffer.from(kKindStarts[kind]), bytes]);

// The file of each kind that the suites pick, holding `bytes`, with the words
// that the page names its kind with.
const otherKinds = (bytes) => [
  {kind: '7z', named: 'a 7z archive', file: startingAs('7z', bytes)},
  {kind: 'RAR 4', named: 'a RAR archive', file: startingAs('RAR 4', bytes)},
  {kind: 'RAR 5', named: 'a RAR archive', file: startingAs('RAR 5', bytes)},
  {kind: 'gzip', named: 'a gzip file', file: zlib.gzipSync(bytes)},
  {kind: 'xz', named: 'an xz file', file: startingAs('xz', bytes)},
  {kind: 'bzip2', named: 'a bzip2 file', file: startingAs('bzip2', bytes)},
  {kind: 'zstd', named: 'a zstd file', file: startingAs('zstd', bytes)},
  {kind: 'tar', named: 'a tar archive', file: tarOf('n80.rom', bytes)},
  {kind: 'GNU tar', named: 'a tar archive', file: tarOf('n80.rom', bytes, {gnu: true})},
];

module.exports = {kKindStarts, otherKinds, startingAs, tarHeader, tarOf};
