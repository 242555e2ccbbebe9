// Zip archives, as ROM images often come, read as Info-ZIP's unzip and
// Python's zipfile read them, or refused with a line that says why: the
// directory that the archive's last end record names (data placed before
// the archive is allowed for, as both do), names as the directory gives
// them (up to a NUL, where both cut them), the local header checked against
// the directory, the entry inflated here up to the end of its deflate stream
// (refused where its data stops before its last block) and refused as soon
// as it grows past its size, and its size and CRC32 checked before any of it
// is used. Runs in the Worker.
import {Crc32} from './checksums.js';
import {kEndOfDirectorySize, kEndRecordReach, lastEndRecord} from './end_record.js';
import {fileKind, kKindHead} from './file_kind.js';
import {Refusal} from './refusal.js';
import {bytes} from './texts.js';

const kDirectoryEntry = 0x02014B50;
const kLocalHeader = 0x04034B50;
const kZip64Locator = 0x07064B50;
const kDirectoryEntrySize = 46;
const kLocalHeaderSize = 30;
const kStored = 0;
const kDeflated = 8;
const kNamesShown = 6;
// The latest "version needed to extract" that both zip tools read (4.6);
// only its low byte counts, as they read it.
const kLatestVersion = 46;
// The flags that say how an entry is read (encrypted, sizes after the data,
// patch data, strong encryption, names in UTF-8), which its local header
// and its directory must give alike.
const kHowToRead = 0x0869;
// Flag bit 3: the entry's sizes follow its data, in a record of 12 bytes
// (16 with its signature), which must fit before the directory.
const kSizesAfterData = 0x0008;
const kSizesRecordSize = 12;
const kLongestNameShown = 64;
const kMethods = {1: 'Shrink', 2: 'Reduce', 3: 'Reduce', 4: 'Reduce', 5: 'Reduce', 6: 'Implode', 9: 'Deflate64',
                  10: 'PKWARE DCL Implode', 12: 'BZip2', 14: 'LZMA', 16: 'IBM z/OS CMPSC', 18: 'IBM TERSE',
                  19: 'IBM LZ77', 20: 'Zstandard', 93: 'Zstandard', 94: 'MP3', 95: 'XZ', 96: 'JPEG', 97: 'WavPack',
                  98: 'PPMd', 99: 'AES encryption'};
// Code page 437, in which zip names are written unless their flag says UTF-8.
const kCp437High = '\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5' +
    '\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192' +
    '\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB' +
    '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510' +
    '\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567' +
    '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580' +
    '\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229' +
    '\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0';

// A file with no end record, which holds no zip archive: one that is not
// named as an archive is a plain image.
export class NotAnArchive extends Refusal {}

const hasZipSignature = (head) => head.length >= 4 && head[0] === 0x50 && head[1] === 0x4B &&
    ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));

export const namedAsArchive = (name) => /\.zip$/i.test(name);

// A name as zip tools read it: up to its first NUL.
function decodeName(raw, utf8) {
  const nul = raw.indexOf(0);
  const cut = nul < 0 ? raw : raw.subarray(0, nul);
  if (utf8) return new TextDecoder('utf-8', {fatal: false}).decode(cut);
  return Array.from(cut, (b) => (b < 0x80 ? String.fromCharCode(b) : kCp437High[b - 0x80])).join('');
}

// A name as a line shows it: a long one cut, with its length, and each
// character that would act rather than show (a control character, a line
// or paragraph break, a mark that turns the text's direction) as U+FFFD.
const kActing = /[\p{Cc}\p{Zl}\p{Zp}\p{Bidi_Control}]/gu;
export const shownName = (name) => (name.length <= kLongestNameShown ? name :
    `${name.slice(0, kLongestNameShown - 16)}... (a name of ${name.length.toLocaleString('en-US')} characters)`)
    .replace(kActing, '\uFFFD');

const entriesWord = (n) => `${n.toLocaleString('en-US')} ${n === 1 ? 'entry' : 'entries'}`;

const readView = async (file, start, end) => new DataView(await file.slice(start, end).arrayBuffer());

// The entries of the archive's directory, folders left out, each with where
// its local header lies in `file`.
export async function archiveEntries(file) {
  const damaged = (why) => new Refusal(`${file.name} is a damaged zip archive: ${why}.`);
  const tailStart = Math.max(0, file.size - kEndRecordReach);
  const tail = await readView(file, tailStart, file.size);
  const end = lastEndRecord(tail);
  if (end < 0) {
    const head = new Uint8Array(await file.slice(0, kKindHead).arrayBuffer());
    const kind = fileKind(head);
    if (hasZipSignature(head)) {
      throw new NotAnArchive(`${file.name} is a damaged zip archive: it breaks off before its end record.`);
    }
    // Another kind of archive, or a packed file, named as a zip archive.
    if (kind !== null) {
      throw new NotAnArchive(`${file.name} is not a zip archive: it looks like ${kind}. Unpack it first and pick ` +
                             'the file inside it.');
    }
    throw new NotAnArchive(`${file.name} is not a zip archive: it has no end record.`);
  }
  if (end + kEndOfDirectorySize > tail.byteLength) throw damaged('its end record is cut off');
  const endAt = tailStart + end;
  if (end >= 20 && tail.getUint32(end - 20, true) === kZip64Locator) {
    throw new Refusal(`${file.name} is a Zip64 archive, which this page does not read: unpack it first and pick the file.`);
  }
  const disk = tail.getUint16(end + 4, true);
  const directoryDisk = tail.getUint16(end + 6, true);
  const onDisk = tail.getUint16(end + 8, true);
  const count = tail.getUint16(end + 10, true);
  const directorySize = tail.getUint32(end + 12, true);
  const directoryOffset = tail.getUint32(end + 16, true);
  if (disk !== 0 || directoryDisk !== 0) {
    throw new Refusal(`${file.name} is one part of an archive split over several files, which this page does not read.`);
  }
  if (onDisk !== count) {
    throw damaged(`its end record counts ${entriesWord(onDisk)} on this disk, and ${entriesWord(count)} in all`);
  }
  // Bytes before the archive (a self-extractor's program, another archive)
  // move every offset by as much: the directory ends at the end record.
  const directoryStart = endAt - directorySize;
  const shift = directoryStart - directoryOffset;
  if (directoryStart < 0 || shift < 0) throw damaged('its directory is cut off');

  const directory = await readView(file, directoryStart, endAt);
  const entries = [];
  let at = 0;
  while (at < directory.byteLength) {
    if (at + kDirectoryEntrySize > directory.byteLength || directory.getUint32(at, true) !== kDirectoryEntry) {
      if (entries.length < count) {
        throw damaged(`its directory breaks off after ${entries.length.toLocaleString('en-US')} of the ` +
                      `${entriesWord(count)} its end record counts`);
      }
      throw damaged(`its directory goes on ${bytes(directory.byteLength - at)} past its last entry`);
    }
    const flags = directory.getUint16(at + 8, true);
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    const next = at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
    if (next > directory.byteLength) {
      throw damaged(`entry ${(entries.length + 1).toLocaleString('en-US')} of its directory is cut off`);
    }
    const raw = new Uint8Array(directory.buffer, at + kDirectoryEntrySize, nameLength);
    const entry = {
      flags,
      version: directory.getUint8(at + 6),
      method: directory.getUint16(at + 10, true),
      crc32: directory.getUint32(at + 16, true),
      packedSize: directory.getUint32(at + 20, true),
      size: directory.getUint32(at + 24, true),
      headerAt: directory.getUint32(at + 42, true) + shift,
      directoryAt: directoryStart,
      rawName: raw.slice(),
      name: decodeName(raw, (flags & 0x800) !== 0),
    };
    // Extra fields: id and length, each, filling the space exactly.
    const extraStart = at + kDirectoryEntrySize + nameLength;
    for (let field = extraStart; field < extraStart + extraLength;) {
      if (field + 4 > extraStart + extraLength) throw damaged(`the extra field of ${shownName(entry.name)} is cut off`);
      const id = directory.getUint16(field, true);
      const length = directory.getUint16(field + 2, true);
      if (field + 4 + length > extraStart + extraLength) {
        throw damaged(`the extra field of ${shownName(entry.name)} is cut off`);
      }
      if (id === 0x0001) {
        throw new Refusal(`${shownName(entry.name)} in ${file.name} is a Zip64 entry, which this page does not read: ` +
                          'unpack it first and pick the file.');
      }
      field += 4 + length;
    }
    entries.push(entry);
    at = next;
  }
  if (entries.length !== count) {
    throw damaged(`its directory holds ${entriesWord(entries.length)}, and its end record says ` +
                  `${count.toLocaleString('en-US')}`);
  }
  return entries.filter((entry) => !entry.name.endsWith('/'));
}

export const baseName = (name) => name.slice(name.lastIndexOf('/') + 1);

// What a system adds beside the files that were packed: macOS's resource
// forks (__MACOSX/, ._NAME) and its folder settings (.DS_Store).
export const isSystemLeftover = (name) => name.split('/').includes('__MACOSX') || baseName(name).startsWith('._') ||
    baseName(name) === '.DS_Store';

function listed(entries) {
  const names = entries.slice(0, kNamesShown).map((entry) => shownName(entry.name));
  if (entries.length > kNamesShown) names.push(`and ${entries.length - kNamesShown} more`);
  return names.join(', ');
}

// The entry that goes to the slot of `wanted` ("e8.rom"): the one so named,
// in any case and any folder, or else the archive's only file.
export function chooseEntry(archiveName, allEntries, wanted) {
  const entries = allEntries.filter((entry) => !isSystemLeftover(entry.name));
  const named = entries.filter((entry) => baseName(entry.name).toLowerCase() === wanted);
  if (named.length > 1) {
    throw new Refusal(`${archiveName} holds more than one ${wanted} (${listed(named)}): unpack it first and pick the file.`);
  }
  const entry = named.length === 1 ? named[0] : entries.length === 1 ? entries[0] : null;
  if (entry === null) {
    throw new Refusal(entries.length === 0 ? `${archiveName} holds no file.` :
                      `${archiveName} holds no ${wanted} and more than one file (${listed(entries)}): ` +
                          'unpack it first and pick the file.');
  }
  const what = `${shownName(entry.name)} in ${archiveName}`;
  if ((entry.flags & 0x41) !== 0 || entry.method === 99) {
    throw new Refusal(`${what} is encrypted, which this page does not read.`);
  }
  if ((entry.flags & 0x20) !== 0) {
    throw new Refusal(`${what} is packed as a patch to other data, which this page does not read.`);
  }
  if (entry.method !== kStored && entry.method !== kDeflated) {
    const method = kMethods[entry.method] ? `${kMethods[entry.method]} (method ${entry.method})` :
                                            `method ${entry.method}, which no zip tool names`;
    throw new Refusal(`${what} is packed with ${method}, which this page does not read: only stored and deflated ` +
                      'entries.');
  }
  if (entry.version > kLatestVersion) {
    throw new Refusal(`${what} needs version ${Math.floor(entry.version / 10)}.${entry.version % 10} of zip to be ` +
                      'extracted, by its directory, and this page reads only what needs version ' +
                      `${Math.floor(kLatestVersion / 10)}.${kLatestVersion % 10} or less.`);
  }
  if (namedAsArchive(entry.name)) {
    throw new Refusal(`${what} is a zip archive itself: unpack ${archiveName} first and pick the file inside it.`);
  }
  return entry;
}

// Deflate as zip tools read it: up to the end of its stream, whatever
// follows it; packed bytes that stop short of that end are inflated as far
// as they go, to say how far, and then refused.
class BrokenDeflate extends Error {}

const kLengthBase = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163,
                     195, 227, 258];
const kLengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const kDistanceBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
                       3073, 4097, 6145, 8193, 12289, 16385, 24577];
const kDistanceExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13,
                        13];
const kCodeLengthOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
const kWindow = 32768;
const kLongestMatch = 258;
const kOutputChunk = 1 << 20;

// A lookup table of a canonical code, in two levels so that a block's table
// costs no more than its codes: the first `bits` input bits (at most
// kRootBits, kDistanceRootBits for distances) index the root, and a code
// longer than that continues in a table of its own for the root slot of its
// first bits, indexed by as many further bits as the longest code there
// needs. A slot holds symbol << 5 |
// code length, or 0 where no code starts so; a root slot that leads on holds
// start << 5 | 16 | further bits, where its table starts at `start`.
// As zlib has it, a code may leave codes unused only where it has none, or
// one of 1 bit and it is no code of code lengths.
const kRootBits = 9;
const kDistanceRootBits = 6;
const kLeadsOn = 16;
// Each byte with its bits in the other order.
const kReversed = Uint8Array.from({length: 256}, (_, n) => {
  let reversed = 0;
  for (let i = 0; i < 8; ++i) reversed |= ((n >> i) & 1) << (7 - i);
  return reversed;
});
// Scratch room of codeTable, which runs for each block: typed arrays are
// slow to make, so it makes none but the table, and that only when it is not
// given room for it (a table of up to `lengths.length` codes, at most
// tableRoom() slots).
const kCounts = new Uint16Array(16);
const kNext = new Uint16Array(16);
const kCodes = new Uint16Array(320);
const kFurther = new Uint8Array(1 << kRootBits);
const kStarts = new Uint16Array(1 << kRootBits);
// The most slots that a table of `symbols` codes takes: its root, and for
// each code longer than the root's bits a table of its own of at most
// 2^(15 - rootBits) slots.
const tableRoom = (symbols, rootBits = kRootBits) => (1 << rootBits) + symbols * (1 << (15 - rootBits));
function codeTable(lengths, ofLengths = false, room = null, rootBits = kRootBits) {
  let longest = 0;
  const counts = kCounts.fill(0);
  for (let symbol = 0; symbol < lengths.length; ++symbol) {
    counts[lengths[symbol]] += 1;
    if (lengths[symbol] > longest) longest = lengths[symbol];
  }
  const bits = Math.min(rootBits, Math.max(1, longest));
  counts[0] = 0;
  let left = 1;
  const next = kNext;
  for (let length = 1, code = 0; length <= 15; ++length) {
    left = left * 2 - counts[length];
    if (left < 0) throw new BrokenDeflate('a code table with more codes than its lengths allow');
    next[length] = code;
    code = (code + counts[length]) * 2;
  }
  if (left > 0 && longest > 0 && (ofLengths || longest !== 1)) {
    throw new BrokenDeflate('a code table that leaves codes unused');
  }
  // Each code, its bits in the order they arrive, and how many further bits
  // the longest code of each root slot needs.
  const rootSize = 1 << bits;
  const codes = kCodes;
  const further = kFurther.fill(0, 0, rootSize);
  for (let symbol = 0; symbol < lengths.length; ++symbol) {
    const length = lengths[symbol];
    if (length === 0) continue;
    const code = next[length]++;
    const reversed = ((kReversed[code & 0xFF] << 8) | kReversed[code >> 8]) >>> (16 - length);
    codes[symbol] = reversed;
    const root = reversed & (rootSize - 1);
    if (length > bits && length - bits > further[root]) further[root] = length - bits;
  }
  let size = rootSize;
  const starts = kStarts;
  if (longest > bits) {
    for (let root = 0; root < rootSize; ++root) {
      if (further[root] === 0) continue;
      starts[root] = size;
      size += 1 << further[root];
    }
  }
  // A complete code fills every slot; only a table with unused codes keeps zeros.
  const table = room === null ? new Uint32Array(size) : left > 0 ? room.fill(0, 0, size) : room;
  for (let symbol = 0; symbol < lengths.length; ++symbol) {
    const length = lengths[symbol];
    if (length === 0) continue;
    const slot = (symbol << 5) | length;
    if (length <= bits) {
      for (let at = codes[symbol]; at < rootSize; at += 1 << length) table[at] = slot;
      continue;
    }
    const root = codes[symbol] & (rootSize - 1);
    table[root] = (starts[root] << 5) | kLeadsOn | further[root];
    const end = starts[root] + (1 << further[root]);
    for (let at = starts[root] + (codes[symbol] >>> bits); at < end; at += 1 << (length - bits)) table[at] = slot;
  }
  return {table, bits, mask: rootSize - 1};
}

const kFixedLiterals = codeTable(Array.from({length: 288}, (_, n) => (n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8)));
const kFixedDistances = codeTable(new Array(32).fill(5));

// Inflates `input` and hands `onChunk` the bytes, a MiB at a time (a view
// that is reused: it copies what it keeps). Says whether the stream ended.
function inflateRaw(input, onChunk) {
  const out = new Uint8Array(kWindow + kOutputChunk + kLongestMatch);
  let outAt = 0;
  let flushed = 0;
  let at = 0;
  let held = 0;
  let count = 0;
  // Once bytes have gone, a whole window stays before outAt.
  const flush = () => {
    if (outAt > flushed) onChunk(out.subarray(flushed, outAt));
    if (outAt > kWindow) {
      out.copyWithin(0, outAt - kWindow, outAt);
      outAt = kWindow;
    }
    flushed = outAt;
  };
  // Ends the stream early when the input has no more bits to give.
  const kOutOfInput = {};
  const fill = () => {
    while (count <= 24 && at < input.length) {
      held = (held | (input[at++] << count)) >>> 0;
      count += 8;
    }
  };
  const take = (n) => {
    if (count < n) fill();
    if (count < n) throw kOutOfInput;
    const value = held & ((1 << n) - 1);
    held >>>= n;
    count -= n;
    return value;
  };
  const decode = ({table, bits, mask}) => {
    if (count < 15) fill();
    let slot = table[held & mask];
    if ((slot & kLeadsOn) !== 0) slot = table[(slot >>> 5) + ((held >>> bits) & ((1 << (slot & 15)) - 1))];
    const length = slot & 15;
    if (length === 0) throw new BrokenDeflate('a code that its table lacks');
    if (length > count) throw kOutOfInput;
    held >>>= length;
    count -= length;
    return slot >>> 5;
  };
  // Each block's tables go into the same room.
  const lengthRoom = new Uint32Array(tableRoom(19));
  const literalRoom = new Uint32Array(tableRoom(286));
  const distanceRoom = new Uint32Array(tableRoom(30, kDistanceRootBits));
  const dynamicTables = () => {
    const literals = take(5) + 257;
    const distances = take(5) + 1;
    const codeLengths = take(4) + 4;
    if (literals > 286 || distances > 30) throw new BrokenDeflate('more codes than deflate has');
    const lengthsOfLengths = new Uint8Array(19);
    for (let i = 0; i < codeLengths; ++i) lengthsOfLengths[kCodeLengthOrder[i]] = take(3);
    const lengthCode = codeTable(lengthsOfLengths, true, lengthRoom);
    const lengths = new Uint8Array(literals + distances);
    for (let given = 0; given < lengths.length;) {
      const symbol = decode(lengthCode);
      if (symbol < 16) {
        lengths[given++] = symbol;
        continue;
      }
      if (symbol === 16 && given === 0) throw new BrokenDeflate('a repeat before any code length');
      const value = symbol === 16 ? lengths[given - 1] : 0;
      const times = symbol === 16 ? 3 + take(2) : symbol === 17 ? 3 + take(3) : 11 + take(7);
      if (given + times > lengths.length) throw new BrokenDeflate('code lengths past their count');
      lengths.fill(value, given, given + times);
      given += times;
    }
    if (lengths[256] === 0) throw new BrokenDeflate('no code for the end of a block');
    return [codeTable(lengths.subarray(0, literals), false, literalRoom),
            codeTable(lengths.subarray(literals), false, distanceRoom, kDistanceRootBits)];
  };

  let ended = false;
  try {
    for (let last = false; !last;) {
      last = take(1) === 1;
      const type = take(2);
      if (type === 0) {
        // Stored: from the next whole byte, the bytes held unread go back.
        take(count & 7);
        at -= count >> 3;
        held = 0;
        count = 0;
        if (at + 4 > input.length) throw kOutOfInput;
        const length = input[at] | (input[at + 1] << 8);
        if ((length ^ (input[at + 2] | (input[at + 3] << 8))) !== 0xFFFF) {
          throw new BrokenDeflate('a stored block whose length and its check differ');
        }
        at += 4;
        for (let left = length; left > 0;) {
          if (outAt + kLongestMatch > out.length) flush();
          const part = Math.min(left, out.length - outAt, input.length - at);
          if (part === 0) throw kOutOfInput;
          out.set(input.subarray(at, at + part), outAt);
          at += part;
          outAt += part;
          left -= part;
        }
        continue;
      }
      if (type === 3) throw new BrokenDeflate('a block of type 3, which deflate does not have');
      const [literalCode, distanceCode] = type === 1 ? [kFixedLiterals, kFixedDistances] : dynamicTables();
      for (;;) {
        if (outAt + kLongestMatch > out.length) flush();
        const symbol = decode(literalCode);
        if (symbol < 256) {
          out[outAt++] = symbol;
          continue;
        }
        if (symbol === 256) break;
        if (symbol > 285) throw new BrokenDeflate('a length code that deflate does not have');
        const length = kLengthBase[symbol - 257] + take(kLengthExtra[symbol - 257]);
        const code = decode(distanceCode);
        if (code > 29) throw new BrokenDeflate('a distance code that deflate does not have');
        const distance = kDistanceBase[code] + take(kDistanceExtra[code]);
        if (distance > outAt) throw new BrokenDeflate('a distance back past the first byte');
        for (let i = 0; i < length; ++i, ++outAt) out[outAt] = out[outAt - distance];
      }
    }
    ended = true;
  } catch (error) {
    if (error !== kOutOfInput) throw error;
  }
  flush();
  return {ended};
}

// The bytes of `entry`: the first `keep` of them, after all of them have
// been read and checked against the size and the CRC32 that the directory
// gives. The bytes never grow past the entry's size.
export async function readEntry(file, entry, keep) {
  const damaged = (why) => new Refusal(`${shownName(entry.name)} in ${file.name} is damaged: ${why}.`);
  const header = await readView(file, entry.headerAt, entry.headerAt + kLocalHeaderSize);
  if (header.byteLength < kLocalHeaderSize || header.getUint32(0, true) !== kLocalHeader) {
    throw damaged('its local header is missing');
  }
  const localFlags = header.getUint16(6, true);
  if (((localFlags ^ entry.flags) & kHowToRead) !== 0) {
    const hex = (flags) => `${flags.toString(16).toUpperCase().padStart(4, '0')}h`;
    throw damaged(`its local header's flags, ${hex(localFlags)}, and its directory's, ${hex(entry.flags)}, differ on ` +
                  'how to read it');
  }
  const nameLength = header.getUint16(26, true);
  const localName = new Uint8Array(await file.slice(entry.headerAt + kLocalHeaderSize,
                                                    entry.headerAt + kLocalHeaderSize + nameLength).arrayBuffer());
  if (localName.length !== entry.rawName.length || localName.some((b, i) => b !== entry.rawName[i])) {
    throw damaged(`its local header names it ${shownName(decodeName(localName, (entry.flags & 0x800) !== 0))}`);
  }
  const dataAt = entry.headerAt + kLocalHeaderSize + nameLength + header.getUint16(28, true);
  const room = entry.directoryAt - (dataAt + entry.packedSize);
  if ((localFlags & kSizesAfterData) !== 0 && room < kSizesRecordSize) {
    throw damaged(`its local header says that its sizes follow its data, where ${bytes(Math.max(0, room))} lie ` +
                  `before the directory, of the ${bytes(kSizesRecordSize)} they take`);
  }
  // Deflated data may end before its packed size says, even past the end of
  // the file: it is read up to the end of its stream, as zip tools read it.
  const dataEnd = Math.min(file.size, dataAt + entry.packedSize);
  if (entry.method === kStored && entry.packedSize !== entry.size) {
    throw damaged(`it is stored in ${bytes(entry.packedSize)}, and its directory gives ${bytes(entry.size)}`);
  }
  if (entry.method === kStored && dataEnd < dataAt + entry.size) {
    throw damaged(`its ${bytes(entry.size)} are cut off after ${bytes(Math.max(0, dataEnd - dataAt))} by the end of ` +
                  'the file');
  }

  const out = new Uint8Array(Math.min(keep, entry.size));
  const crc = new Crc32();
  let got = 0;
  const take = (chunk) => {
    if (got + chunk.length > entry.size) throw damaged(`it inflates past the ${bytes(entry.size)} its directory gives`);
    if (got < out.length) out.set(chunk.subarray(0, out.length - got), got);
    crc.update(chunk);
    got += chunk.length;
  };
  const data = new Uint8Array(await file.slice(dataAt, Math.max(dataAt, dataEnd)).arrayBuffer());
  if (entry.method === kStored) {
    take(data);
  } else {
    let inflated;
    try {
      inflated = inflateRaw(data, take);
    } catch (error) {
      if (!(error instanceof BrokenDeflate)) throw error;
      throw damaged(`its deflated data is broken: ${error.message}`);
    }
    // Data that stops before its last block has ended is refused even where
    // it gives all the bytes: zip tools read such data in two ways.
    if (!inflated.ended) {
      throw damaged(`its deflated data ends after ${bytes(data.length)} without the end of its stream, and inflates ` +
                    (got === entry.size ? `to all the ${bytes(entry.size)} its directory gives, before its last block` :
                                          `to ${bytes(got)} of the ${bytes(entry.size)} its directory gives`));
    }
  }
  if (got !== entry.size) throw damaged(`it inflates to ${bytes(got)}, and its directory gives ${bytes(entry.size)}`);
  if (crc.value() !== entry.crc32) throw damaged('its CRC32 does not match its directory');
  return out;
}
