// Zip archives as zip tools meet them, well made, odd and damaged, each made
// here byte by byte (or by Info-ZIP's zip), with what Python's zipfile and
// Info-ZIP's unzip extract from it for the entry that the page takes (run
// here, on the same bytes). The page must use exactly zipfile's bytes, or
// refuse with the line that a row gives; where zipfile refuses an archive,
// the page refuses it too. Each archive is picked as held.zip, or under the
// name that `pickedAs` gives. The table is checked in Node against the
// page's archive reader (modules_test.js, in seconds, with no browser) and in
// each engine against the page as a whole (archive_on_page.js).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const {crc32, deflateItems, endOf, longCodeBlocks, withEnd, zip} = require('./archives');
const {extension, target} = require('./images');
const {otherKinds} = require('./other_kinds');
const {entryTooLarge} = require('./largest_image');

const kRom = target(0x8000);
const kOther = Buffer.from(target(0x8000)).reverse();
const kShort = extension(0x2000, 0x0123);

// A copy of `archive` (as zip() writes it) with `value`, of `width` bytes,
// written at offset `field` of its first directory record.
function withRecord(archive, field, value, width = 2) {
  const copy = Buffer.from(archive);
  const at = copy.readUInt32LE(endOf(copy) + 16);
  if (width === 2) copy.writeUInt16LE(value, at + field);
  else copy.writeUInt32LE(value, at + field);
  return copy;
}

// A copy of `archive` (as zip() writes it) whose first directory record
// gives `packed` and `size` for the packed and unpacked sizes.
function withSizes(archive, packed, size) {
  return withRecord(withRecord(archive, 20, packed, 4), 24, size, 4);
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

// An archive with `packed` standing in for the packed size of its one entry,
// in the local header and in the directory.
function withPackedSize(archive, change) {
  const copy = Buffer.from(archive);
  const directoryAt = copy.readUInt32LE(endOf(copy) + 16);
  copy.writeUInt32LE(change(copy.readUInt32LE(18)), 18);
  copy.writeUInt32LE(change(copy.readUInt32LE(directoryAt + 20)), directoryAt + 20);
  return copy;
}

// An archive as Info-ZIP's zip makes one of `files` ({name: bytes}), with
// `before` ahead of it and its offsets moved to match (zip -A), as a
// self-extracting archive is made. With `extras`, its local headers carry
// the extra fields (times, owner) that its directory gives apart, as zip
// writes them unless told not to (-X).
function infoZip(files, before = Buffer.alloc(0), {extras = false} = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-zip-'));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
    const run = (args) => {
      const done = childProcess.spawnSync('zip', args, {cwd: folder});
      if (done.error || done.status !== 0) {
        throw new Error(`zip ${args.join(' ')} failed (Debian: zip): ${done.error || done.stderr.toString()}`);
      }
    };
    run(['-q', ...(extras ? [] : ['-X']), 'made.zip', ...Object.keys(files)]);
    const made = path.join(folder, 'made.zip');
    if (extras && fs.readFileSync(made).readUInt16LE(28) === 0) {
      throw new Error('zip wrote no extra field into its first local header');
    }
    fs.writeFileSync(made, Buffer.concat([before, fs.readFileSync(made)]));
    if (before.length > 0) run(['-q', '-A', 'made.zip']);
    return fs.readFileSync(made);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// Deflated data whose blocks end in a flush, none of them the last.
const kUnfinished = zlib.deflateRawSync(kRom, {finishFlush: zlib.constants.Z_SYNC_FLUSH});

// A copy of `archive` whose local header at `at` has `flags`.
function withLocalFlags(archive, flags, at = 0) {
  const copy = Buffer.from(archive);
  copy.writeUInt16LE(flags, at + 6);
  return copy;
}

// An extension image of `size` bytes, zero past its first 2000h.
const extensionOf = (size) => Buffer.concat([kShort, Buffer.alloc(size - kShort.length)]);

// Deflated data cut off well before its end, and as much as zlib inflates of it.
const kCut = deflated(kRom).subarray(0, -10);
const kCutInflates = zlib.inflateRawSync(kCut, {finishFlush: zlib.constants.Z_SYNC_FLUSH}).length;

// An image of 3 MiB that packs to many blocks of every kind, with copies of
// every length and distance: bytes that do not pack, bytes of 6 bits (which
// repeat in threes), words of many lengths in no order (all from a fixed
// seed), text that repeats, zeros.
function seeded(count, pick, seed = 12345) {
  const picked = [];
  for (let state = seed; picked.length < count;) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    picked.push(pick(state >>> 16));
  }
  return picked;
}
const kWords = ['ld', 'a,', '(hl)', 'jp', 'nz,', 'call', '6007h', 'push', 'bc', 'ret', 'djnz', 'loop', 'defb', 'e8rom',
                'extension', 'interrupt', 'vector', 'table', 'xor', 'rst', '38h'];
// Each length from 3 to 258 copied once, from each distance from 1 to 16.
const kEveryCopy = Buffer.concat(Array.from({length: 256}, (_, n) => {
  const distance = 1 + (n % 16);
  const copied = Buffer.from(seeded(n + 3 + distance, (value) => value & 0xFF, n));
  for (let at = distance; at < copied.length; ++at) copied[at] = copied[at - distance];
  return copied;
}));
const kLarge = Buffer.concat([Buffer.from(seeded(1 << 20, (n) => n & 0xFF)),
                              Buffer.from(seeded(1 << 18, (n) => n & 0x3F)),
                              Buffer.from(seeded(100000, (n) => kWords[n % kWords.length]).join(' ')), kEveryCopy,
                              Buffer.from('ld a,(hl)\n'.repeat(50000)), Buffer.alloc(1 << 20), kRom]);

const kMiB = 1024 * 1024;
const kZeros = Buffer.alloc(4 * kMiB);

const kProgramStub = Buffer.from('MZ a self-extractor\'s program goes here\n'.repeat(40));

const kMethodNames = [[1, 'Shrink'], [2, 'Reduce'], [3, 'Reduce'], [4, 'Reduce'], [5, 'Reduce'], [6, 'Implode']];
const kSplit = 'held.zip is one part of an archive split over several files, which this page does not read.';

// Each row: the archive, the slot it goes to (the other slot takes a plain
// image), the entry that the page takes, and `refused`, the line that the
// page refuses it with, where it does not use zipfile's bytes. Rows about
// the most that the page holds take that figure, `largest`. Where zipfile
// and unzip both extract the entry they give the same bytes, but for a row
// whose `toolsDiffer` says how they part. Where the page takes the entry,
// its slot shows the entry's SHA-1, and its first line starts `slotLine`
// where a row gives one. A row `refusedByBoth` is one that zipfile and unzip
// both refuse.
const kArchiveCases = [
  {name: 'the entry count of the end record lowered to 1 of 2', slot: 'n80', entry: 'n80.rom',
   archive: () => withEnd(zip([{name: 'other.rom', bytes: kOther}, {name: 'n80.rom', bytes: kRom}]), (b, at) => {
     b.writeUInt16LE(1, at + 8);
     b.writeUInt16LE(1, at + 10);
   }),
   refused: 'held.zip is a damaged zip archive: its directory holds 2 entries, and its end record says 1.'},
  {name: 'the entries on this disk counted 1 of 2', slot: 'n80', entry: 'n80.rom',
   archive: () => withEnd(zip([{name: 'other.rom', bytes: kOther}, {name: 'n80.rom', bytes: kRom}]),
                          (b, at) => b.writeUInt16LE(1, at + 8)),
   refused: 'held.zip is a damaged zip archive: its end record counts 1 entry on this disk, and 2 entries in all.'},
  {name: 'a comment length one more than the comment, picked as held.rom', slot: 'n80', entry: 'n80.rom',
   pickedAs: 'held.rom',
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}], {comment: Buffer.from('dump')}),
                          (b, at) => b.writeUInt16LE(5, at + 20))},
  {name: 'a comment length one less than the comment, picked as held.bin', slot: 'e8', entry: 'e8.rom',
   pickedAs: 'held.bin',
   archive: () => withEnd(zip([{name: 'e8.rom', bytes: kShort}], {comment: Buffer.from('dump')}),
                          (b, at) => b.writeUInt16LE(3, at + 20))},
  {name: 'an end record cut off', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom}]).subarray(0, -1),
   refused: 'held.zip is a damaged zip archive: its end record is cut off.'},
  {name: 'two archives, one after the other', slot: 'n80', entry: 'n80.rom',
   archive: () => Buffer.concat([zip([{name: 'n80.rom', bytes: kOther}]), zip([{name: 'n80.rom', bytes: kRom}])])},
  {name: 'an end record hidden in the comment of the end record', slot: 'n80', entry: 'n80.rom',
   archive: hiddenEndRecord},
  {name: 'a Zip64 end record that differs from the plain one', slot: 'n80', entry: 'n80.rom', archive: zip64Records,
   refused: 'held.zip is a Zip64 archive, which this page does not read: unpack it first and pick the file.'},
  // Names that differ in a byte, or that the other's name begins.
  ...[['another file', 'n81.rom'], ['it by its name less its last byte', 'n80.ro'],
      ['it by its name and a byte more', 'n80.roms']].map(([what, localName]) => ({
    name: `a local header that names ${what}`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: 'n80.rom', bytes: kRom, localName}]),
    refused: `n80.rom in held.zip is damaged: its local header names it ${localName}.`})),
  {name: 'flag bit 5, patch data', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, flags: 0x20}]),
   refused: 'n80.rom in held.zip is packed as a patch to other data, which this page does not read.'},
  {name: 'flag bit 6, strong encryption', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, flags: 0x41}]),
   refused: 'n80.rom in held.zip is encrypted, which this page does not read.'},
  // unzip takes bit 3 of the local header to put the sizes after the data,
  // where they do not fit; zipfile reads the directory's flags.
  {name: 'local header flags FFFFh', slot: 'n80', entry: 'n80.rom',
   archive: () => withLocalFlags(zip([{name: 'n80.rom', bytes: kRom}]), 0xFFFF),
   refused: 'n80.rom in held.zip is damaged: its local header\'s flags, FFFFh, and its directory\'s, 0800h, differ on ' +
            'how to read it.'},
  // Flagged alike in both headers: unzip looks for the sizes after the data,
  // and finds the directory there; zipfile reads the directory's sizes.
  {name: 'sizes flagged to follow the data, with the directory right after it', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, flags: 0x08}]),
   refused: 'n80.rom in held.zip is damaged: its local header says that its sizes follow its data, where 0 bytes ' +
            'lie before the directory, of the 12 bytes they take.'},
  // unzip reads entries that need up to 4.6, zipfile up to 6.3.
  ...[[47, '4.7'], [64, '6.4']].map(([version, shown]) => ({
    name: `a version needed to extract of ${shown}`, slot: 'n80', entry: 'n80.rom',
    archive: () => withRecord(zip([{name: 'n80.rom', bytes: kRom}]), 6, version),
    refused: `n80.rom in held.zip needs version ${shown} of zip to be extracted, by its directory, and this page reads ` +
             'only what needs version 4.6 or less.'})),
  {name: 'a directory size larger than its entries', slot: 'n80', entry: 'n80.rom',
   archive: () => {
     const plain = zip([{name: 'n80.rom', bytes: kRom}]);
     const end = endOf(plain);
     const padded = Buffer.concat([plain.subarray(0, end), Buffer.alloc(10), plain.subarray(end)]);
     padded.writeUInt32LE(padded.readUInt32LE(end + 10 + 12) + 10, end + 10 + 12);
     return padded;
   },
   refused: 'held.zip is a damaged zip archive: its directory goes on 10 bytes past its last entry.'},
  {name: 'a damaged extra field', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, extra: Buffer.from([0xFE, 0xCA, 10, 0, 1, 2])}]),
   refused: 'held.zip is a damaged zip archive: the extra field of n80.rom is cut off.'},
  {name: 'a directory size of 49', slot: 'n80', entry: 'n80.rom',
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}]), (b, at) => b.writeUInt32LE(49, at + 12)),
   refused: 'held.zip is a damaged zip archive: its directory breaks off after 0 of the 1 entry its end record ' +
            'counts.'},
  {name: 'a directory size of 49, picked as held.rom', slot: 'n80', entry: 'n80.rom', pickedAs: 'held.rom',
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}]), (b, at) => b.writeUInt32LE(49, at + 12)),
   refused: 'held.rom is a damaged zip archive: its directory breaks off after 0 of the 1 entry its end record ' +
            'counts.'},
  {name: 'a name length of FFFFh', slot: 'n80', entry: 'n80.rom',
   archive: () => withRecord(zip([{name: 'n80.rom', bytes: kRom}]), 28, 0xFFFF),
   refused: 'held.zip is a damaged zip archive: entry 1 of its directory is cut off.'},
  ...[['stored blocks', {level: 0}], ['fixed codes', {strategy: zlib.constants.Z_FIXED}],
      ['codes of its own, in several blocks', {level: 9}]].map(([how, options]) => ({
    name: `an entry deflated in ${how}`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: 'n80.rom', bytes: kLarge, packed: zlib.deflateRawSync(kLarge, options)}])})),
  {name: 'an entry deflated by Info-ZIP\'s zip', slot: 'n80', entry: 'n80.rom',
   archive: () => infoZip({'n80.rom': kLarge})},
  // Each block's codes run from 1 to 15 bits, so a code ends in each bit past
  // the first level of the inflate's tables, in literals, lengths and distances.
  {name: 'an entry deflated in 400 small blocks whose codes reach 15 bits', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', ...longCodeBlocks(400)}])},
  {name: 'bytes after the end of a deflate stream', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: Buffer.concat([deflated(kRom), Buffer.from('JUNK')])}])},
  {name: 'a packed size one byte short of the deflate stream\'s end', slot: 'n80', entry: 'n80.rom',
   toolsDiffer: 'unzip finds the data cut off, zipfile inflates what there is',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: deflated(kRom).subarray(0, -1)}]),
   refused: `n80.rom in held.zip is damaged: its deflated data ends after ${(deflated(kRom).length - 1)
       .toLocaleString('en-US')} bytes without the end of its stream, and inflates to all the 32,768 bytes its ` +
            'directory gives, before its last block.'},
  // Flushed as a stream is when more is to come: every byte is there, and
  // no block is marked the last.
  {name: 'a deflate stream with all its bytes and no last block', slot: 'n80', entry: 'n80.rom',
   toolsDiffer: 'unzip finds the data cut off, zipfile inflates what there is',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: kUnfinished}]),
   refused: `n80.rom in held.zip is damaged: its deflated data ends after ${kUnfinished.length.toLocaleString('en-US')} ` +
            'bytes without the end of its stream, and inflates to all the 32,768 bytes its directory gives, before ' +
            'its last block.'},
  {name: 'a packed size that stops well short of the deflate stream\'s end', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: kCut}]),
   refused: `n80.rom in held.zip is damaged: its deflated data ends after ${kCut.length.toLocaleString('en-US')} ` +
            `bytes without the end of its stream, and inflates to ${kCutInflates.toLocaleString('en-US')} bytes of ` +
            'the 32,768 bytes its directory gives.'},
  {name: 'packed data that runs past the end of the file', slot: 'n80', entry: 'n80.rom',
   archive: () => withPackedSize(zip([{name: 'n80.rom', bytes: kRom}]), (size) => size + 1000)},
  {name: 'broken deflated data', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: Buffer.from([0x07, 0x00])}]),
   refused: 'n80.rom in held.zip is damaged: its deflated data is broken: a block of type 3, which deflate does not ' +
            'have.'},
  // A block of fixed codes whose first code copies from 1 byte back: length
  // code 257, distance code 0.
  {name: 'deflated data that copies from before its first byte', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, packed: Buffer.from([0x03, 0x02, 0x00])}]),
   refused: 'n80.rom in held.zip is damaged: its deflated data is broken: a distance back past the first byte.'},
  // Blocks that zlib's deflate does not write, made bit by bit, at their
  // edges: a copy from the first byte, and from one before it; a code of one
  // distance, of 1 bit (which zlib takes, leaving one code unused) and of 2
  // (which it refuses); a stored block whose check is not its length's
  // complement.
  ...[[16, null], [17, 'a distance back past the first byte']].map(([distance, broken]) => ({
    name: `a copy from ${distance} bytes back after 16 bytes`, slot: 'e8', entry: 'e8.rom',
    archive: () => zip([{name: 'e8.rom', ...deflateItems([...kShort.subarray(0, 16), {length: 10, distance}])}]),
    refused: broken && `e8.rom in held.zip is damaged: its deflated data is broken: ${broken}.`})),
  ...[[1, null], [2, 'a code table that leaves codes unused']].map(([bits, broken]) => ({
    name: `a block whose one distance code has ${bits} bit${bits === 1 ? '' : 's'}`, slot: 'e8', entry: 'e8.rom',
    archive: () => zip([{name: 'e8.rom', ...deflateItems([...kShort.subarray(0, 64), {length: 10, distance: 4},
                                                          ...kShort.subarray(64, 128)], {distanceLengths: [0, 0, 0, bits]})}]),
    refused: broken && `e8.rom in held.zip is damaged: its deflated data is broken: ${broken}.`})),
  {name: 'a stored block whose check is not its length\'s complement', slot: 'e8', entry: 'e8.rom',
   archive: () => {
     const length = kShort.length;
     const check = (~length & 0xFFFF) ^ 0x0100;
     const packed = Buffer.concat([Buffer.from([0x01, length & 0xFF, length >> 8, check & 0xFF, check >> 8]), kShort]);
     return zip([{name: 'e8.rom', bytes: kShort, packed}]);
   },
   refused: 'e8.rom in held.zip is damaged: its deflated data is broken: a stored block whose length and its check ' +
            'differ.'},
  {name: 'a name cut at a NUL, beside a text', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'readme.txt', bytes: Buffer.from('a text\n')}, {name: 'n80.rom\0.bak', bytes: kRom}])},
  {name: 'n80.rom beside n80.rom and a NUL', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kOther}, {name: 'n80.rom\0x', bytes: kRom}]),
   toolsDiffer: 'zipfile takes the last n80.rom, unzip the first',
   refused: 'held.zip holds more than one n80.rom (n80.rom, n80.rom): unpack it first and pick the file.'},
  {name: 'a local header whose name runs 20,000 characters', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, localName: 'x'.repeat(20000)}]),
   refused: `n80.rom in held.zip is damaged: its local header names it ${'x'.repeat(48)}... (a name of 20,000 ` +
            'characters).'},
  // Each character that would act in a line: a break, a bell, an escape,
  // a delete, a C1 break, a line separator, a turn of the text's direction.
  {name: 'names with line breaks and control characters, and no n80.rom', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'one\nline.rom', bytes: kRom},
                       {name: 'bell\u0007\u001B[2J\u007F\u0085\u2028\u202Emor.rom', bytes: kOther}]),
   refused: 'held.zip holds no n80.rom and more than one file (one\uFFFDline.rom, ' +
            'bell\uFFFD\uFFFD[2J\uFFFD\uFFFD\uFFFD\uFFFDmor.rom): unpack it first and pick the file.'},
  {name: 'a name with a line break whose local header gives another', slot: 'n80', entry: 'roms\r\n/n80.rom',
   archive: () => zip([{name: 'roms\r\n/n80.rom', bytes: kRom, localName: 'roms\n/n81.rom'}]),
   refused: 'roms\uFFFD\uFFFD/n80.rom in held.zip is damaged: its local header names it roms\uFFFD/n81.rom.'},
  // A line shows a name whole up to 64 characters, and cuts a longer one.
  ...[[64, `${'y'.repeat(60)}.rom`], [65, `${'y'.repeat(48)}... (a name of 65 characters)`],
      [304, `${'y'.repeat(48)}... (a name of 304 characters)`]].map(([length, shown]) => ({
    name: `a name of ${length} characters beside another file`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: `${'y'.repeat(length - 4)}.rom`, bytes: kRom}, {name: 'b.txt', bytes: Buffer.from('b')}]),
    refused: `held.zip holds no n80.rom and more than one file (${shown}, b.txt): unpack it first and pick the file.`})),
  ...[[9, 'Deflate64'], [12, 'BZip2'], [14, 'LZMA']].map(([method, name]) => ({
    name: `method ${method}, ${name}`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: 'n80.rom', bytes: kRom, method, packed: deflated(kRom)}]),
    refused: `n80.rom in held.zip is packed with ${name} (method ${method}), which this page does not read: only ` +
             'stored and deflated entries.'})),
  {name: 'an entry of 64 KiB by its directory that inflates to 32 KiB', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, size: 0x10000}]),
   refused: 'n80.rom in held.zip is damaged: it inflates to 32,768 bytes, and its directory gives 65,536 bytes.'},
  {name: 'an entry of 1 KiB by its directory that inflates to 16 MiB', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: Buffer.alloc(16 * 1024 * 1024), size: 1024}]),
   refused: 'n80.rom in held.zip is damaged: it inflates past the 1,024 bytes its directory gives.'},
  {name: 'an archive cut off in its middle', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, method: 0}]).subarray(0, 0x4000),
   refused: 'held.zip is a damaged zip archive: it breaks off before its end record.'},
  {name: 'an empty deflated entry', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: Buffer.alloc(0)}])},
  {name: 'data placed before the archive', slot: 'n80', entry: 'n80.rom',
   archive: () => Buffer.concat([kProgramStub, zip([{name: 'n80.rom', bytes: kRom}])])},
  {name: 'data placed before the archive, picked as held.rom', slot: 'n80', entry: 'n80.rom', pickedAs: 'held.rom',
   archive: () => Buffer.concat([kProgramStub, zip([{name: 'n80.rom', bytes: kRom}])])},
  {name: 'a self-extracting archive made by zip -A, picked as held.exe', slot: 'e8', entry: 'e8.rom',
   pickedAs: 'held.exe', archive: () => infoZip({'e8.rom': kShort, 'readme.txt': 'a text\n'}, kProgramStub)},
  {name: '65,535 entries', slot: 'n80', entry: 'n80.rom', archive: mostEntries},
  {name: 'one image as macOS compresses it, beside its resource fork', slot: 'n80', entry: 'MyGame.rom',
   archive: () => zip([{name: 'MyGame.rom', bytes: kRom}, {name: '__MACOSX/._MyGame.rom', bytes: Buffer.alloc(82, 7)},
                       {name: '.DS_Store', bytes: Buffer.alloc(6148, 1)}])},
  {name: 'an archive inside the archive', slot: 'n80', entry: 'inner.zip',
   archive: () => zip([{name: 'inner.zip', bytes: zip([{name: 'n80.rom', bytes: kRom}])}]),
   refused: 'inner.zip in held.zip is a zip archive itself: unpack held.zip first and pick the file inside it.'},
  {name: 'an e8.rom whose CRC32 is wrong, patched at once', slot: 'e8', entry: 'e8.rom', atOnce: true,
   archive: () => zip([{name: 'e8.rom', bytes: extension(0x40000, 0x0123), crc: 0x12345678}]),
   refused: 'e8.rom in held.zip is damaged: its CRC32 does not match its directory.'},
  {name: 'a stored e8.rom whose directory claims a byte more than the page takes', slot: 'e8', entry: 'e8.rom',
   archive: (largest) => zip([{name: 'e8.rom', bytes: kShort, method: 0, size: largest + 1}]),
   refused: (largest) => entryTooLarge('e8', 'e8.rom in held.zip', largest + 1, largest)},
  {name: 'a stored e8.rom whose directory claims more than it holds', slot: 'e8', entry: 'e8.rom',
   archive: () => zip([{name: 'e8.rom', bytes: kShort, method: 0, size: 0x4000}]),
   refused: 'e8.rom in held.zip is damaged: it is stored in 8,192 bytes, and its directory gives 16,384 bytes.'},
  {name: 'an n80.rom of 32 KiB that its directory makes 4 GiB', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, size: 0xFFFFFFFF}]),
   refused: (largest) => entryTooLarge('n80', 'n80.rom in held.zip', 0xFFFFFFFF, largest)},
  {name: 'an e8.rom of 8 KiB that its directory makes 4 GiB', slot: 'e8', entry: 'e8.rom',
   archive: () => zip([{name: 'e8.rom', bytes: kShort, size: 0xFFFFFFFF}]),
   refused: (largest) => entryTooLarge('e8', 'e8.rom in held.zip', 0xFFFFFFFF, largest)},
  {name: 'an e8.rom of the most the page takes', slot: 'e8', entry: 'e8.rom',
   archive: (largest) => zip([{name: 'e8.rom', bytes: extensionOf(largest)}])},
  {name: 'an e8.rom of a byte more than the page takes', slot: 'e8', entry: 'e8.rom',
   archive: (largest) => zip([{name: 'e8.rom', bytes: extensionOf(largest + 1)}]),
   refused: (largest) => entryTooLarge('e8', 'e8.rom in held.zip', largest + 1, largest)},
  // Archives that give no one file for the slot, and small archives that
  // say they hold more than they do: what they claim is refused before it is
  // read, and what they hold as soon as it grows past what they claim. The
  // form suite runs these (`noOneFile`) in turn, and then patches from a
  // good archive on the same page.
  ...[{name: 'no n80.rom, several files', zip: [{name: 'a.txt', bytes: Buffer.from('a')}, {name: 'b/c.bin', bytes: kRom}],
       refused: 'held.zip holds no n80.rom and more than one file (a.txt, b/c.bin): unpack it first and pick the ' +
                'file.'},
      {name: 'two n80.rom', zip: [{name: 'one/n80.rom', bytes: kRom}, {name: 'two/N80.ROM', bytes: kRom}],
       entry: 'one/n80.rom', refused: 'held.zip holds more than one n80.rom (one/n80.rom, two/N80.ROM): unpack it first ' +
                                      'and pick the file.'},
      {name: 'nothing at all', zip: [], refused: 'held.zip holds no file.'},
      {name: 'an encrypted entry', zip: [{name: 'n80.rom', bytes: kRom, flags: 1}],
       refused: 'n80.rom in held.zip is encrypted, which this page does not read.'},
      {name: 'another method', zip: [{name: 'n80.rom', bytes: kRom, method: 12}],
       refused: 'n80.rom in held.zip is packed with BZip2 (method 12), which this page does not read: only stored ' +
                'and deflated entries.'},
      {name: 'a wrong CRC32', zip: [{name: 'n80.rom', bytes: kRom, crc: 0x12345678}],
       refused: 'n80.rom in held.zip is damaged: its CRC32 does not match its directory.'},
      {name: 'more bytes than its directory gives', zip: [{name: 'n80.rom', bytes: kRom, size: 0x1000}],
       refused: 'n80.rom in held.zip is damaged: it inflates past the 4,096 bytes its directory gives.'},
      {name: 'a small archive that inflates past its size', zip: [{name: 'n80.rom', bytes: kZeros, size: 0x10000}],
       refused: 'n80.rom in held.zip is damaged: it inflates past the 65,536 bytes its directory gives.'},
      {name: 'an entry larger than the page takes', zip: [{name: 'n80.rom', bytes: kRom, size: 300 * kMiB}],
       refused: (largest) => entryTooLarge('n80', 'n80.rom in held.zip', 300 * kMiB, largest)},
  ].map(({name, zip: entries, entry = 'n80.rom', refused}) => ({name, slot: 'n80', entry, refused, noOneFile: true,
                                                               archive: () => zip(entries)})),
  {name: 'no archive at all', slot: 'n80', entry: 'n80.rom', noOneFile: true, archive: () => kRom,
   refused: 'held.zip is not a zip archive: it has no end record.'},
  // Another kind of archive, or a packed file, named as a zip archive.
  ...otherKinds(kRom).filter(({kind}) => ['7z', 'RAR 5', 'gzip', 'tar'].includes(kind)).map(({named, file}) => ({
    name: `${named} named held.zip`, slot: 'n80', entry: 'n80.rom', archive: () => file, refusedByBoth: true,
    refused: `held.zip is not a zip archive: it looks like ${named}. Unpack it first and pick the file inside it.`})),
  {name: 'a zip under a name that does not end in .zip', slot: 'n80', entry: 'n80.rom', pickedAs: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom}])},
  {name: 'an e8.rom zip under the name e8.bin', slot: 'e8', entry: 'e8.rom', pickedAs: 'e8.bin',
   archive: () => zip([{name: 'e8.rom', bytes: kShort}])},
  {name: 'a deflated entry that inflates to less than its size', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, size: 0x9000}]),
   refused: 'n80.rom in held.zip is damaged: it inflates to 32,768 bytes, and its directory gives 36,864 bytes.'},
  {name: 'a stored entry with a wrong CRC32', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, method: 0, crc: crc32(kRom) ^ 1}]),
   refused: 'n80.rom in held.zip is damaged: its CRC32 does not match its directory.'},
  {name: 'a stored e8.rom with a wrong CRC32', slot: 'e8', entry: 'e8.rom',
   archive: () => zip([{name: 'e8.rom', bytes: kShort, method: 0, crc: 0}]),
   refused: 'e8.rom in held.zip is damaged: its CRC32 does not match its directory.'},
  {name: 'an archive made by Info-ZIP\'s zip, with the extra fields of its local headers', slot: 'n80',
   entry: 'n80.rom', archive: () => infoZip({'n80.rom': kRom, 'readme.txt': Buffer.from('an image\n')}, undefined,
                                             {extras: true})},
  {name: 'an e8.rom stored by Info-ZIP\'s zip, with the extra fields of its local header', slot: 'e8',
   entry: 'e8.rom', archive: () => infoZip({'e8.rom': kShort}, undefined, {extras: true})},
  {name: 'a ._ resource fork at the top level beside the image', slot: 'n80', entry: 'MyGame.rom',
   archive: () => zip([{name: 'MyGame.rom', bytes: kRom}, {name: '._MyGame.rom', bytes: Buffer.alloc(82, 7)}])},
  {name: 'a .DS_Store beside the image', slot: 'e8', entry: 'ext.rom',
   archive: () => zip([{name: '.DS_Store', bytes: Buffer.alloc(6148, 1)}, {name: 'ext.rom', bytes: kShort}])},
  {name: 'the number of this disk is 1', slot: 'n80', entry: 'n80.rom', refused: kSplit,
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}]), (b, at) => b.writeUInt16LE(1, at + 4))},
  {name: 'the disk of the directory is 1', slot: 'n80', entry: 'n80.rom', refused: kSplit,
   archive: () => withEnd(zip([{name: 'n80.rom', bytes: kRom}]), (b, at) => b.writeUInt16LE(1, at + 6))},
  ...kMethodNames.map(([method, name]) => ({
    name: `method ${method}, ${name}`, slot: 'n80', entry: 'n80.rom',
    archive: () => zip([{name: 'n80.rom', bytes: kRom, method, packed: deflated(kRom)}]),
    refused: `n80.rom in held.zip is packed with ${name} (method ${method}), which this page does not read: only ` +
             'stored and deflated entries.'})),
  {name: 'method 7, which no tool names', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom, method: 7, packed: deflated(kRom)}]),
   refused: 'n80.rom in held.zip is packed with method 7, which no zip tool names, which this page does not read: ' +
            'only stored and deflated entries.'},
  {name: 'stored data that runs past the end of the file', slot: 'n80', entry: 'n80.rom',
   archive: () => withSizes(zip([{name: 'n80.rom', bytes: kRom, method: 0}]), 0x100000, 0x100000),
   // What the file holds after its local header: the rest of the data and the directory.
   refused: 'n80.rom in held.zip is damaged: its 1,048,576 bytes are cut off after 32,843 bytes by the end of the ' +
            'file.'},
  {name: 'a comment of 65,535 bytes, the longest an end record holds', slot: 'n80', entry: 'n80.rom',
   archive: () => zip([{name: 'n80.rom', bytes: kRom}], {comment: Buffer.alloc(0xFFFF, 0x2A)})},
  {name: 'a Zip64 extra field in the directory', slot: 'n80', entry: 'n80.rom',
   archive: () => {
     const field = Buffer.alloc(20);
     field.writeUInt16LE(0x0001, 0);
     field.writeUInt16LE(16, 2);
     field.writeBigUInt64LE(BigInt(kRom.length), 4);
     return zip([{name: 'n80.rom', bytes: kRom, extra: field}]);
   },
   refused: 'n80.rom in held.zip is a Zip64 entry, which this page does not read: unpack it first and pick the file.'},
  {name: 'an n80.rom named in capitals, in a folder, beside a text', slot: 'n80', entry: 'roms/N80.ROM',
   archive: () => zip([{name: 'readme.txt', bytes: Buffer.from('an image\n')}, {name: 'roms/N80.ROM', bytes: kRom}])},
  {name: 'a name in UTF-8, in a folder', slot: 'n80', entry: 'r\u00F6ms/n80.rom',
   archive: () => zip([{name: 'r\u00F6ms/n80.rom', bytes: kRom}]), slotLine: 'r\u00F6ms/n80.rom in held.zip'},
];

// What Python's zipfile extracts from `archive` for `entry`: {ok, bytes} or
// {ok: false, error}.
function zipfileExtracts(archive, entry) {
  const script = `import io, sys, zipfile
try:
    with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
        data = z.read(sys.argv[1])
except Exception as e:
    sys.stderr.write(type(e).__name__ + ": " + str(e))
    sys.exit(3)
sys.stdout.buffer.write(data)`;
  const run = childProcess.spawnSync('python3', ['-c', script, entry], {input: archive, maxBuffer: 1 << 30});
  if (run.error || (run.status !== 0 && run.status !== 3)) {
    throw new Error(`python3 did not run (Debian: python3): ${run.error || run.stderr.toString()}`);
  }
  return run.status === 0 ? {ok: true, bytes: run.stdout} : {ok: false, error: run.stderr.toString()};
}

// What Info-ZIP's unzip extracts from `archive` for `entry`: its bytes where
// it extracts them, with or without a warning (status 0 or 1), or its error.
function unzipExtracts(archive, entry) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-unzip-'));
  try {
    const file = path.join(folder, 'held.zip');
    fs.writeFileSync(file, archive);
    const run = childProcess.spawnSync('unzip', ['-p', file, entry], {maxBuffer: 1 << 30});
    if (run.error) throw new Error(`unzip did not run (Debian: unzip): ${run.error}`);
    return run.status <= 1 ? {ok: true, bytes: run.stdout} : {ok: false, error: run.stderr.toString()};
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// Row `c` made and checked against the reference tools, for a page whose
// largest n80.rom is `largest`: its archive, the name it is picked under, the
// line it must be refused with (or none), and what zipfile extracts of its
// entry. zipfile refusing it means the row must give a refusal; zipfile and
// unzip extract the same bytes unless the row says how they part.
function oracleOf(c, largest) {
  const archive = c.archive(largest);
  const held = c.pickedAs || 'held.zip';
  const refused = typeof c.refused === 'function' ? c.refused(largest) : c.refused;
  const extracted = zipfileExtracts(archive, c.entry);
  if (!extracted.ok) assert.ok(refused, `zipfile refuses it (${extracted.error}), so the page must too`);
  const second = unzipExtracts(archive, c.entry);
  if (c.refusedByBoth) assert.ok(!extracted.ok && !second.ok, 'zipfile and unzip both refuse it');
  if (extracted.ok && second.ok) {
    assert.equal(extracted.bytes.equals(second.bytes), !c.toolsDiffer, `zipfile and unzip: ${c.toolsDiffer}`);
  }
  return {archive, held, refused, extracted};
}

module.exports = {kArchiveCases, kRom, kShort, oracleOf, unzipExtracts, zipfileExtracts};
