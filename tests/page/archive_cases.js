// Zip archives as zip tools meet them, well made, odd and damaged, each made
// here byte by byte, with what Python's zipfile extracts from it for the
// entry that the page takes (run here, on the same bytes). The page must use
// exactly those bytes, or refuse with the line that a row gives; where
// zipfile refuses an archive, the page refuses it too.
'use strict';

const childProcess = require('node:child_process');
const zlib = require('node:zlib');

const {zip} = require('./archives');
const {extension, target} = require('./images');

const kRom = target(0x8000);
const kOther = Buffer.from(target(0x8000)).reverse();
const kShort = extension(0x2000, 0x0123);

// Where the last end record of `archive` begins: the offset of its signature.
const endOf = (archive) => archive.lastIndexOf(Buffer.from([0x50, 0x4B, 0x05, 0x06]));

function withEnd(archive, change) {
  const copy = Buffer.from(archive);
  change(copy, endOf(copy));
  return copy;
}

// A copy of `archive` (as zip() writes it) with `value`, of `width` bytes,
// written at offset `field` of its first directory record.
function withRecord(archive, field, value, width = 2) {
  const copy = Buffer.from(archive);
  const at = copy.readUInt32LE(endOf(copy) + 16);
  if (width === 2) copy.writeUInt16LE(value, at + field);
  else copy.writeUInt32LE(value, at + field);
  return copy;
}

// An end record inside the comment of the real one, naming a directory of
// its own (also in the comment), whose one entry is the second local header.
function hiddenEndRecord() {
  const two = zip([{name: 'n80.rom', bytes: kRom}, {name: 'n80.rom', bytes: kOther}]);
  const end = endOf(two);
  const directoryAt = two.readUInt32LE(end + 16);
  const recordSize = 46 + 'n80.rom'.length;
  const first = two.subarray(directoryAt, directoryAt + recordSize);
  const second = two.subarray(directoryAt + recordSize, directoryAt + 2 * recordSize);
  const locals = two.subarray(0, directoryAt);
  const realEnd = Buffer.alloc(22);
  realEnd.writeUInt32LE(0x06054B50, 0);
  realEnd.writeUInt16LE(1, 8);
  realEnd.writeUInt16LE(1, 10);
  realEnd.writeUInt32LE(recordSize, 12);
  realEnd.writeUInt32LE(directoryAt, 16);
  const hiddenAt = directoryAt + recordSize + 22;
  const hiddenEnd = Buffer.from(realEnd);
  hiddenEnd.writeUInt32LE(hiddenAt, 16);
  const comment = Buffer.concat([second, hiddenEnd]);
  realEnd.writeUInt16LE(comment.length, 20);
  return Buffer.concat([locals, first, realEnd, comment]);
}

// A Zip64 end record and its locator before the end record, as a writer of
// large archives puts them, whose figures differ from the plain record's.
function zip64Records() {
  const plain = zip([{name: 'other.rom', bytes: kOther}, {name: 'n80.rom', bytes: kRom}]);
  const end = endOf(plain);
  const record = Buffer.alloc(56);
  record.writeUInt32LE(0x06064B50, 0);
  record.writeBigUInt64LE(44n, 4);
  record.writeUInt16LE(45, 12);
  record.writeUInt16LE(45, 14);
  record.writeBigUInt64LE(1n, 24);
  record.writeBigUInt64LE(1n, 32);
  record.writeBigUInt64LE(BigInt(46 + 'other.rom'.length), 40);
  record.writeBigUInt64LE(BigInt(plain.readUInt32LE(end + 16)), 48);
  const locator = Buffer.alloc(20);
  locator.writeUInt32LE(0x07064B50, 0);
  locator.writeBigUInt64LE(BigInt(end), 8);
  locator.writeUInt32LE(1, 16);
  return Buffer.concat([plain.subarray(0, end), record, locator, plain.subarray(end)]);
}

// Room for 65,535 entries, the most that a plain end record counts.
function mostEntries() {
  const entries = Array.from({length: 0xFFFE}, (_, i) => ({name: `f${i}`, bytes: Buffer.alloc(0), method: 0}));
  return zip([...entries, {name: 'n80.rom', bytes: kRom}]);
}

const deflated = (bytes) => zlib.deflateRawSync(bytes);

// Each row: the archive, the slot it goes to (the other slot takes a plain
// image), the entry that the page takes, and `refused`, the line that the
// page refuses it with, where it does not use zipfile's bytes. `either`
// allows both: an engine's inflater may or may not take bytes after the end
// of a deflate stream.
const kArchiveCases = [
  {name: 'the entry count of the end record lowered to 1 of 2', slot: 'n80', entry: 'n80.rom',
   archive: () => withEnd(zip([{name: 'other.rom', bytes: kOther}, {name: 'n80.rom', bytes: kRom}]), (b, at) => {
     b.writeUInt16LE(1, at + 8);
     b.writeUInt16LE(1, at + 10);
   }),
   refused: 'held.zip is a damaged zip archive: its directory holds 2 entries, and its end record says 1.'},
  {name: 'two archives, one after the other', slot: 'n80', entry: 'n80.rom',
   archive: () => Buffer.concat([zip([{name: 'n80.rom', bytes: kOther}]), zip([{name: 'n80.rom', bytes: kRom}])])},
  {name: 'an end record hidden in the comment of the end record', slot: 'n80', entry: 'n80.rom',
   archive: hiddenEndRecord,
   refused: 'held.zip is a damaged zip archive: its end record\'s comment holds another end record, which zip ' +
            'tools read differently.'},
  {name: 'a Zip64 end record that differs from the plain one', slot: 'n80', entry: 'n80.rom', archive: zip64Records,
   refused: 'held.zip is a Zip64 archive, which this page does not read: unpack it and pick the file.'},
  {name: 'a local header that names another file', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, localName: 'n81.rom'}]),
   refused: 'n80.rom in held.zip is damaged: its local header names it n81.rom.'},
  {name: 'flag bit 5, patch data', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, flags: 0x20}]),
   refused: 'n80.rom in held.zip is packed as a patch to other data, which this page does not read.'},
  {name: 'flag bit 6, strong encryption', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, flags: 0x41}]),
   refused: 'n80.rom in held.zip is encrypted, which this page does not read.'},
  {name: 'a directory size larger than its entries', slot: 'n80', entry: 'n80.rom',
   archive: () => {
     const plain = zip([{name: 'n80.rom', bytes: kRom}]);
     const end = endOf(plain);
     const padded = Buffer.concat([plain.subarray(0, end), Buffer.alloc(10), plain.subarray(end)]);
     padded.writeUInt32LE(padded.readUInt32LE(end + 10 + 12) + 10, end + 10 + 12);
     return padded;
   },
   refused: 'held.zip is a damaged zip archive: its directory breaks off after 1 of its 1 entries.'},
  {name: 'a damaged extra field', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, extra: Buffer.from([0xFE, 0xCA, 10, 0, 1, 2])}]),
   refused: 'held.zip is a damaged zip archive: the extra field of n80.rom is cut off.'},
  {name: 'a directory size of 49', slot: 'n80', entry: 'n80.rom',
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}]), (b, at) => b.writeUInt32LE(49, at + 12)),
   refused: 'held.zip is a damaged zip archive: its directory breaks off after 0 of its 1 entries.'},
  {name: 'a name length of FFFFh', slot: 'n80', entry: 'n80.rom',
   archive: () => withRecord(zip([{name: 'n80.rom', bytes: kRom}]), 28, 0xFFFF),
   refused: 'held.zip is a damaged zip archive: entry 1 of its directory is cut off.'},
  {name: 'bytes after the end of a deflate stream', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: Buffer.concat([deflated(kRom), Buffer.from('JUNK')])}]),
   either: true,
   refused: 'n80.rom in held.zip is damaged: its deflated data does not inflate (it breaks off, is broken, or has ' +
            'bytes after its end).'},
  ...[[9, 'Deflate64'], [12, 'BZip2'], [14, 'LZMA']].map(([method, name]) => ({
    name: `method ${method}, ${name}`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: 'n80.rom', bytes: kRom, method, packed: deflated(kRom)}]),
    refused: `n80.rom in held.zip is packed with ${name} (method ${method}), which this page does not read: only ` +
             'stored and deflated entries.'})),
  {name: 'an entry of 1 KiB by its directory that inflates to 16 MiB', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: Buffer.alloc(16 * 1024 * 1024), size: 1024}]),
   refused: 'n80.rom in held.zip is damaged: it inflates past the 1,024 bytes its directory gives.'},
  {name: 'an archive cut off in its middle', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, method: 0}]).subarray(0, 0x4000),
   refused: 'held.zip is a damaged zip archive: it breaks off before its end record.'},
  {name: 'an empty deflated entry', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: Buffer.alloc(0)}])},
  {name: 'data placed before the archive', slot: 'n80', entry: 'n80.rom',
   archive: () => Buffer.concat([Buffer.from('a self-extractor\'s program goes here\n'.repeat(30)),
                                 zip([{name: 'n80.rom', bytes: kRom}])])},
  {name: '65,535 entries', slot: 'n80', entry: 'n80.rom', archive: mostEntries},
  {name: 'one image as macOS compresses it, beside its resource fork', slot: 'n80', entry: 'MyGame.rom',
   archive: () => zip([{name: 'MyGame.rom', bytes: kRom}, {name: '__MACOSX/._MyGame.rom', bytes: Buffer.alloc(82, 7)},
                       {name: '.DS_Store', bytes: Buffer.alloc(6148, 1)}])},
  {name: 'an archive inside the archive', slot: 'n80', entry: 'inner.zip',
   archive: () => zip([{name: 'inner.zip', bytes: zip([{name: 'n80.rom', bytes: kRom}])}]),
   refused: 'inner.zip in held.zip is a zip archive itself: unpack held.zip and pick the file inside it.'},
  {name: 'an e8.rom whose CRC32 is wrong, patched at once', slot: 'e8', entry: 'e8.rom', atOnce: true,
   archive: () => zip([{name: 'e8.rom', bytes: extension(0x40000, 0x0123), crc: 0x12345678}]),
   refused: 'e8.rom in held.zip is damaged: its CRC32 does not match its directory.'},
  {name: 'a stored e8.rom whose directory claims more than the archive holds', slot: 'e8', entry: 'e8.rom',
   archive: () => zip([{name: 'e8.rom', bytes: kShort, method: 0, size: 268435457}]),
   refused: 'e8.rom in held.zip is damaged: it is stored in 8,192 bytes, and its directory gives 268,435,457 bytes.'},
];

// What Python's zipfile extracts from `archive` for `entry`: {ok, bytes} or
// {ok: false, error}.
function zipfileExtracts(archive, entry) {
  const script = `import base64, io, json, sys, zipfile
try:
    with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
        print(json.dumps({"ok": True, "bytes": base64.b64encode(z.read(sys.argv[1])).decode()}))
except Exception as e:
    print(json.dumps({"ok": False, "error": type(e).__name__ + ": " + str(e)}))`;
  const run = childProcess.spawnSync('python3', ['-c', script, entry], {input: archive, maxBuffer: 1 << 28});
  if (run.error || run.status !== 0) {
    throw new Error(`python3 did not run (Debian: python3): ${run.error || run.stderr.toString()}`);
  }
  const said = JSON.parse(run.stdout.toString());
  return said.ok ? {ok: true, bytes: Buffer.from(said.bytes, 'base64')} : said;
}

module.exports = {kArchiveCases, kRom, kShort, zipfileExtracts};
