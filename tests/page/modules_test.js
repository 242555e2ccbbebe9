// The page's modules that import nothing of the page or of its build, run in
// Node, with no browser and no build, in seconds: the archive reader
// (web/archive.js) on every row of the archive table that the page's own
// figures do not decide, the checksums (web/checksums.js), the end record's
// search (web/end_record.js), what a file looks like (web/file_kind.js) and
// the texts (web/texts.js). The browser
// suites run the same archive table on the page as a whole.
//   node tests/page/modules_test.js     (the web/ beside it; ROMPATCH_WEB names another)
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, test} = require('node:test');
const {pathToFileURL} = require('node:url');
const zlib = require('node:zlib');

const {kArchiveCases, oracleOf} = require('./archive_cases');
const {crc32Hex} = require('./archives');
const {extension, target} = require('./images');
const {kKindStarts, otherKinds, startingAs, tarHeader, tarOf} = require('./other_kinds');

const kWeb = path.resolve(process.env.ROMPATCH_WEB || path.join(__dirname, '..', '..', 'web'));
const kPureModules = ['archive.js', 'checksums.js', 'end_record.js', 'file_kind.js', 'refusal.js', 'texts.js'];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-modules-'));
after(() => fs.rmSync(scratch, {recursive: true, force: true}));

// The modules as ES modules: Node reads a .js file as one only in a folder
// whose package.json says so, which web/ has not (esbuild bundles it).
const modules = {};
before(async () => {
  const folder = path.join(scratch, 'web');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'package.json'), '{"type": "module"}\n');
  for (const name of kPureModules) fs.copyFileSync(path.join(kWeb, name), path.join(folder, name));
  for (const name of kPureModules) modules[name] = await import(pathToFileURL(path.join(folder, name)).href);
});

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

// A picked file as the Worker hands it to the reader: a name, a size and
// slices that give their bytes.
const inMemory = (name, bytes) => {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  return {name, size: buffer.byteLength, slice: (start, end = buffer.byteLength) => ({
    arrayBuffer: async () => buffer.slice(start, end),
  })};
};

// What the reader makes of an archive picked as `held` for `slot`: the
// entry's bytes, or the line that it refuses the archive with.
async function readAsTheWorker(archive, held, slot) {
  const {archiveEntries, chooseEntry, readEntry} = modules['archive.js'];
  const {Refusal} = modules['refusal.js'];
  const file = inMemory(held, archive);
  try {
    const entry = chooseEntry(held, await archiveEntries(file), `${slot}.rom`);
    return {name: entry.name, bytes: Buffer.from(await readEntry(file, entry, entry.size))};
  } catch (error) {
    if (!(error instanceof Refusal)) throw error;
    return {refused: error.message};
  }
}

// Rows about the most that the page holds take that figure from the page
// (its archive or its line is made of it): the browser suites run those.
const kDecidedHere = kArchiveCases.filter((c) => c.archive.length === 0 && typeof c.refused !== 'function');

test('the archive reader gives the bytes that zipfile extracts, or refuses with the line of the row', async (t) => {
  assert.ok(kDecidedHere.length > 50, `${kDecidedHere.length} rows of ${kArchiveCases.length} are read here`);
  for (const c of kDecidedHere) {
    await t.test(c.name, async () => {
      const {archive, held, refused, extracted} = oracleOf(c);
      const got = await readAsTheWorker(archive, held, c.slot);
      if (refused) {
        assert.equal(got.refused, refused);
        return;
      }
      assert.equal(got.refused, undefined, `the reader refused what zipfile extracts (${extracted.ok})`);
      assert.ok(extracted.ok, 'the reader took an entry that zipfile refuses');
      assert.equal(got.name, c.entry, 'the reader names the entry as zipfile knows it');
      assert.ok(got.bytes.equals(extracted.bytes), 'the reader gives the bytes that zipfile extracts');
      assert.equal(sha1(got.bytes), sha1(extracted.bytes));
    });
  }
});

test('a file with no end record is no archive, and one that starts as a zip is a damaged one', async () => {
  const {NotAnArchive, archiveEntries} = modules['archive.js'];
  await assert.rejects(archiveEntries(inMemory('n80.rom', Buffer.alloc(0x8000, 0x3C))),
                       (error) => error instanceof NotAnArchive &&
                           error.message === 'n80.rom is not a zip archive: it has no end record.');
  const head = Buffer.concat([Buffer.from([0x50, 0x4B, 3, 4]), Buffer.alloc(100)]);
  await assert.rejects(archiveEntries(inMemory('held.zip', head)),
                       (error) => error instanceof NotAnArchive &&
                           error.message === 'held.zip is a damaged zip archive: it breaks off before its end record.');
});

// The sizes at the edges of SHA-1's padding (55, 56, 63, 64 bytes in the
// last block), fed whole and in chunks that end on either side of a block's
// edge, as the edge suite feeds them in each engine's Worker.
const kSizes = [0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000];
const kChunkings = [[], [1], [63], [64], [65], [7, 7, 7], [55, 1], [64, 64], [100, 3]];
const patterned = (size) => Buffer.from(Array.from({length: size}, (_, i) => (i * 131 + 17) & 0xFF));

test('the page\'s own SHA-1 and CRC32, at the padding edges and chunk boundaries, against Node\'s', () => {
  // Sha1 is the module's own, not exported: its source read as a script.
  const source = fs.readFileSync(path.join(kWeb, 'checksums.js'), 'utf8').replace(/^export /gm, '');
  const {Sha1, Crc32} = new Function(`${source}\nreturn {Sha1, Crc32};`)();
  for (const size of kSizes) {
    const bytes = patterned(size);
    for (const chunks of kChunkings) {
      const sha = new Sha1();
      const crc = new Crc32();
      let at = 0;
      for (const chunk of chunks) {
        const end = Math.min(size, at + chunk);
        sha.update(bytes.subarray(at, end));
        crc.update(bytes.subarray(at, end));
        at = end;
      }
      sha.update(bytes.subarray(at));
      crc.update(bytes.subarray(at));
      const shown = `${size} bytes in chunks of ${JSON.stringify(chunks)} and the rest`;
      assert.equal(Buffer.from(sha.digest()).toString('hex'), sha1(bytes), `SHA-1 of ${shown}`);
      assert.equal(crc.value().toString(16).padStart(8, '0'), crc32Hex(bytes), `CRC32 of ${shown}`);
    }
  }
});

test('checksums() gives the size, CRC32 and SHA-1, from Web Crypto and, where a page has none, its own', async () => {
  const {checksums} = modules['checksums.js'];
  const had = Object.getOwnPropertyDescriptor(globalThis, 'self');
  try {
    for (const [where, self] of [['Web Crypto', {crypto: globalThis.crypto}], ['its own SHA-1', {}]]) {
      Object.defineProperty(globalThis, 'self', {value: self, configurable: true, writable: true});
      for (const size of [...kSizes, 0x2000, 0x8000, (1 << 20) + 3]) {
        const bytes = patterned(size);
        assert.deepEqual(await checksums(new Uint8Array(bytes)), {size, crc32: crc32Hex(bytes), sha1: sha1(bytes)},
                         `${size} bytes, by ${where}`);
      }
    }
  } finally {
    if (had) Object.defineProperty(globalThis, 'self', had);
    else delete globalThis.self;
  }
});

test('the end record is the last signature of the tail, whatever follows it', () => {
  const {kEndOfDirectorySize, kEndRecordReach, lastEndRecord} = modules['end_record.js'];
  assert.equal(kEndOfDirectorySize, 22);
  assert.equal(kEndRecordReach, 22 + 0xFFFF, 'the record and the longest comment it may have');
  const signature = [0x50, 0x4B, 0x05, 0x06];
  const tail = (length, ...at) => {
    const bytes = new Uint8Array(length);
    for (const place of at) bytes.set(signature, place);
    return new DataView(bytes.buffer);
  };
  // None found is a figure below 0, which is what its callers ask.
  assert.ok(lastEndRecord(tail(0)) < 0, 'an empty tail');
  assert.ok(lastEndRecord(tail(3)) < 0, 'a tail shorter than a signature');
  assert.equal(lastEndRecord(tail(100)), -1);
  assert.equal(lastEndRecord(tail(4, 0)), 0);
  assert.equal(lastEndRecord(tail(100, 0)), 0);
  assert.equal(lastEndRecord(tail(100, 96)), 96, 'a signature in the last four bytes');
  assert.equal(lastEndRecord(tail(100, 10, 50)), 50, 'the last of two');
  assert.equal(lastEndRecord(tail(kEndRecordReach, 0)), 0, 'at the very start of the longest reach');
});

// Files as Debian's tools write them, where the machine has the tool: each
// must look like its kind. None is needed: the made-up rows stand alone.
function madeByTool(command, args, input) {
  const run = require('node:child_process').spawnSync(command, args, {input, maxBuffer: 1 << 26});
  return run.error || run.status !== 0 ? null : run.stdout;
}

test('what a file looks like, by its first bytes: each kind, and the near misses that are images', async (t) => {
  const {fileKind, kKindHead} = modules['file_kind.js'];
  assert.equal(kKindHead, 512, 'a tar header is read whole');
  const rom = target(0x8000);
  const head = (bytes) => new Uint8Array(bytes.subarray(0, kKindHead));
  const short = (kind) => Buffer.from(kKindStarts[kind].slice(0, -1));
  const lastChanged = (kind) => {
    const sign = [...kKindStarts[kind]];
    sign[sign.length - 1] ^= 0x01;
    return Buffer.concat([Buffer.from(sign), rom]);
  };
  const tar = (options) => Buffer.concat([tarHeader('n80.rom', rom.length, options), rom]);
  const highName = Buffer.from(tarHeader('\u00E98\u00E9.rom', 0x8000, {}));
  const rows = [
    ...otherKinds(rom).map(({kind, named, file}) => [`${kind}, before an image`, file, named]),
    ...otherKinds(Buffer.alloc(0)).filter(({kind}) => !kind.includes('tar'))
        .map(({kind, named, file}) => [`${kind}'s first bytes alone`, file, named]),
    ['a gzip stream of nothing', zlib.gzipSync(Buffer.alloc(0)), 'a gzip file'],
    ['an image that happens to begin 1F 8B', Buffer.concat([Buffer.from([0x1F, 0x8B]), rom.subarray(2)]),
     'a gzip file'],
    ['bzip2 with the smallest block size, 1', startingAs('bzip2', rom).fill('1', 3, 4), 'a bzip2 file'],
    ['a tar header whose checksum was summed signed, with a name of high bytes',
     (() => {
       const header = Buffer.from(highName);
       let signed = 0;
       header.fill(0x20, 148, 156);
       for (const byte of header) signed += byte < 0x80 ? byte : byte - 0x100;
       header.write(`${signed.toString(8).padStart(6, '0')}\0 `, 148, 'latin1');
       return Buffer.concat([header, rom]);
     })(), 'a tar archive'],
    ['a tar header whose checksum has 7 digits and a NUL', (() => {
      const header = tarHeader('n80.rom', 0x8000);
      const sum = parseInt(header.toString('latin1', 148, 154), 8);
      header.write(`${sum.toString(8).padStart(7, '0')}\0`, 148, 'latin1');
      return header;
    })(), 'a tar archive'],
    // Near misses: each is taken as an image.
    ['an image', rom, null],
    ['an extension image', extension(0x2000, 0x0123), null],
    ['no byte at all', Buffer.alloc(0), null],
    ['zero bytes', Buffer.alloc(0x2000), null],
    ['one byte of gzip\'s two', Buffer.from([0x1F]), null],
    ['1F 8C', Buffer.from([0x1F, 0x8C, 0x08, 0x00]), null],
    ['8B 1F', Buffer.from([0x8B, 0x1F, 0x08, 0x00]), null],
    ...Object.keys(kKindStarts).map((kind) => [`${kind}'s sign a byte short`, short(kind), null]),
    ...Object.keys(kKindStarts).map((kind) => [`${kind}'s sign with its last byte changed`, lastChanged(kind), null]),
    ['RAR\'s sign with 02 for its version', Buffer.concat([Buffer.from('Rar!\x1A\x07\x02\x00', 'latin1'), rom]), null],
    ['a RAR 5 sign without its last 00', Buffer.concat([Buffer.from('Rar!\x1A\x07\x01\x01', 'latin1'), rom]), null],
    ['7z\'s sign one byte in', Buffer.concat([Buffer.from([0]), Buffer.from(kKindStarts['7z']), rom]), null],
    ['bzip2 with block size 0', startingAs('bzip2', rom).fill('0', 3, 4), null],
    ['bzip2 with a letter for its block size', startingAs('bzip2', rom).fill('A', 3, 4), null],
    ['BZh9 and no block sign', Buffer.concat([Buffer.from('BZh9'), rom]), null],
    ['a tar header with a checksum one too large', tar({sum: (right) => right + 1}), null],
    ['a tar header with a checksum one too small', tar({sum: (right) => right - 1}), null],
    ['a tar header with a checksum of zero', tar({sum: () => 0}), null],
    ['a tar header whose checksum holds no digit', (() => {
      const header = tar();
      header.fill(0x20, 148, 156);
      return header;
    })(), null],
    ['a tar header whose checksum has a 9', (() => {
      const header = tar();
      header.write('9', 148, 'latin1');
      return header;
    })(), null],
    ['a tar header cut to 511 bytes', tar().subarray(0, 511), null],
    ['a tar header with "ustar\\0" and "01"', (() => {
      const header = tarHeader('n80.rom', 0x8000);
      const sum = parseInt(header.toString('latin1', 148, 154), 8);
      const changed = tarHeader('n80.rom', 0x8000, {sum: () => sum + 1});
      changed.write('01', 263, 'latin1');
      return changed;
    })(), null],
    ['"ustar" one byte early', Buffer.concat([tar().subarray(1), Buffer.alloc(1)]), null],
    ['"ustar" in an image at 257 with no header around it', (() => {
      const copy = Buffer.from(rom);
      copy.write('ustar\x0000', 257, 'latin1');
      return copy;
    })(), null],
  ];
  // Files as tools write them, where the machine has them.
  for (const [kind, named, command, args] of [['xz', 'an xz file', 'xz', ['-c']],
                                              ['bzip2', 'a bzip2 file', 'bzip2', ['-c']],
                                              ['zstd', 'a zstd file', 'zstd', ['-c', '-q']],
                                              ['gzip', 'a gzip file', 'gzip', ['-c', '-n']]]) {
    const made = madeByTool(command, args, rom);
    if (made === null) t.diagnostic(`${command} is not installed here: ${kind} as it writes it is not checked`);
    else rows.push([`${kind} as ${command} writes it`, made, named]);
  }
  const scratchTar = path.join(scratch, 'tar');
  fs.mkdirSync(scratchTar);
  fs.writeFileSync(path.join(scratchTar, 'n80.rom'), rom);
  for (const format of ['ustar', 'gnu']) {
    const made = madeByTool('tar', ['-c', `--format=${format}`, '-C', scratchTar, 'n80.rom']);
    if (made === null) t.diagnostic(`tar is not installed here: its ${format} form is not checked`);
    else rows.push([`a ${format} tar archive as tar writes it`, made, 'a tar archive']);
  }
  assert.equal(fileKind(head(tarOf('n80.rom', rom))), 'a tar archive');
  for (const [name, bytes, expected] of rows) {
    await t.test(name, () => assert.equal(fileKind(head(bytes)), expected));
  }
});

test('a file named as a zip archive that is another kind of file is refused as what it looks like', async () => {
  const {NotAnArchive, archiveEntries} = modules['archive.js'];
  for (const {named, file} of otherKinds(target(0x8000))) {
    await assert.rejects(archiveEntries(inMemory('held.zip', file)),
                         (error) => error instanceof NotAnArchive && error.message === `held.zip is not a zip ` +
                             `archive: it looks like ${named}. Unpack it first and pick the file inside it.`);
  }
});

test('the texts that the page and its Worker both write', () => {
  const {bytes, kOutOfMemory} = modules['texts.js'];
  assert.deepEqual([0, 1, 2, 999, 1000, 8192, 268435456].map(bytes),
                   ['0 bytes', '1 byte', '2 bytes', '999 bytes', '1,000 bytes', '8,192 bytes', '268,435,456 bytes']);
  assert.equal(kOutOfMemory, 'This page has not enough memory for these files. Use the console tool.');
});
