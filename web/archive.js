// Zip archives, as ROM images often come, read as Info-ZIP's unzip and
// Python's zipfile read them, or refused with a line that says why: the
// directory that the archive's one end record names (data placed before the
// archive is allowed for, as both do), names as the directory gives them,
// the local header checked against the directory, the entry inflated with
// the browser's own DecompressionStream a few KiB at a time and refused as
// soon as it grows past its size, and its size and CRC32 checked before any
// of it is used. Runs in the Worker.
import {Crc32} from './checksums.js';
import {Refusal} from './refusal.js';
import {bytes} from './texts.js';

const kEndOfDirectory = 0x06054B50;
const kDirectoryEntry = 0x02014B50;
const kLocalHeader = 0x04034B50;
const kZip64Locator = 0x07064B50;
const kEndOfDirectorySize = 22;
const kDirectoryEntrySize = 46;
const kLocalHeaderSize = 30;
const kLongestComment = 0xFFFF;
const kStored = 0;
const kDeflated = 8;
const kNamesShown = 6;
const kInputSlice = 4096;  // inflates to 4 MiB at the most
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

// A file that does not read as a zip archive, damaged or none at all: one
// that is not named as an archive may still be a plain image.
export class NotAnArchive extends Refusal {}

export const hasZipSignature = (head) => head.length >= 4 && head[0] === 0x50 && head[1] === 0x4B &&
    ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));

export const namedAsArchive = (name) => /\.zip$/i.test(name);

function decodeName(raw, utf8) {
  if (utf8) return new TextDecoder('utf-8', {fatal: false}).decode(raw);
  return Array.from(raw, (b) => (b < 0x80 ? String.fromCharCode(b) : kCp437High[b - 0x80])).join('');
}

const readView = async (file, start, end) => new DataView(await file.slice(start, end).arrayBuffer());

// The entries of the archive's directory, folders left out, each with where
// its local header lies in `file`.
export async function archiveEntries(file) {
  const damaged = (why) => new NotAnArchive(`${file.name} is a damaged zip archive: ${why}.`);
  const tailStart = Math.max(0, file.size - kEndOfDirectorySize - kLongestComment);
  const tail = await readView(file, tailStart, file.size);
  // The end record is the one whose comment ends where the file ends.
  const records = [];
  for (let at = tail.byteLength - kEndOfDirectorySize; at >= 0; --at) {
    if (tail.getUint32(at, true) === kEndOfDirectory) records.push(at);
  }
  const ends = records.filter((at) => at + kEndOfDirectorySize + tail.getUint16(at + 20, true) === tail.byteLength);
  if (records.length === 0) {
    const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
    throw hasZipSignature(head) ? damaged('it breaks off before its end record') :
                                  new NotAnArchive(`${file.name} is not a zip archive: it has no end record.`);
  }
  if (ends.length === 0) throw damaged('its end record is cut off, or bytes follow it');
  if (ends.length > 1 || records[0] !== ends[0]) {
    throw damaged('its end record\'s comment holds another end record, which zip tools read differently');
  }
  const end = ends[0];
  const endAt = tailStart + end;
  if (end >= 20 && tail.getUint32(end - 20, true) === kZip64Locator) {
    throw new Refusal(`${file.name} is a Zip64 archive, which this page does not read: unpack it and pick the file.`);
  }
  const disk = tail.getUint16(end + 4, true);
  const directoryDisk = tail.getUint16(end + 6, true);
  const onDisk = tail.getUint16(end + 8, true);
  const count = tail.getUint16(end + 10, true);
  const directorySize = tail.getUint32(end + 12, true);
  const directoryOffset = tail.getUint32(end + 16, true);
  if (disk !== 0 || directoryDisk !== 0 || onDisk !== count) {
    throw new Refusal(`${file.name} is one part of an archive split over several files, which this page does not read.`);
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
      throw damaged(`its directory breaks off after ${entries.length} of its ${count} entries`);
    }
    const flags = directory.getUint16(at + 8, true);
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    const next = at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
    if (next > directory.byteLength) throw damaged(`entry ${entries.length + 1} of its directory is cut off`);
    const raw = new Uint8Array(directory.buffer, at + kDirectoryEntrySize, nameLength);
    const entry = {
      flags,
      method: directory.getUint16(at + 10, true),
      crc32: directory.getUint32(at + 16, true),
      packedSize: directory.getUint32(at + 20, true),
      size: directory.getUint32(at + 24, true),
      headerAt: directory.getUint32(at + 42, true) + shift,
      rawName: raw.slice(),
      name: decodeName(raw, (flags & 0x800) !== 0),
    };
    // Extra fields: id and length, each, filling the space exactly.
    const extraStart = at + kDirectoryEntrySize + nameLength;
    for (let field = extraStart; field < extraStart + extraLength;) {
      if (field + 4 > extraStart + extraLength) throw damaged(`the extra field of ${entry.name} is cut off`);
      const id = directory.getUint16(field, true);
      const length = directory.getUint16(field + 2, true);
      if (field + 4 + length > extraStart + extraLength) throw damaged(`the extra field of ${entry.name} is cut off`);
      if (id === 0x0001) {
        throw new Refusal(`${entry.name} in ${file.name} is a Zip64 entry, which this page does not read: ` +
                          'unpack it and pick the file.');
      }
      field += 4 + length;
    }
    entries.push(entry);
    at = next;
  }
  if (entries.length !== count) {
    throw damaged(`its directory holds ${entries.length} entries, and its end record says ${count}`);
  }
  return entries.filter((entry) => !entry.name.endsWith('/'));
}

export const baseName = (name) => name.slice(name.lastIndexOf('/') + 1);

// What a system adds beside the files that were packed: macOS's resource
// forks (__MACOSX/, ._NAME) and its folder settings (.DS_Store).
export const isSystemLeftover = (name) => name.split('/').includes('__MACOSX') || baseName(name).startsWith('._') ||
    baseName(name) === '.DS_Store';

function listed(entries) {
  const names = entries.slice(0, kNamesShown).map((entry) => entry.name);
  if (entries.length > kNamesShown) names.push(`and ${entries.length - kNamesShown} more`);
  return names.join(', ');
}

// The entry that goes to the slot of `wanted` ("e8.rom"): the one so named,
// in any case and any folder, or else the archive's only file.
export function chooseEntry(archiveName, allEntries, wanted) {
  const entries = allEntries.filter((entry) => !isSystemLeftover(entry.name));
  const named = entries.filter((entry) => baseName(entry.name).toLowerCase() === wanted);
  if (named.length > 1) {
    throw new Refusal(`${archiveName} holds more than one ${wanted} (${listed(named)}): unpack it and pick one.`);
  }
  const entry = named.length === 1 ? named[0] : entries.length === 1 ? entries[0] : null;
  if (entry === null) {
    throw new Refusal(entries.length === 0 ? `${archiveName} holds no file.` :
                      `${archiveName} holds no ${wanted} and more than one file (${listed(entries)}): ` +
                          'unpack it and pick one.');
  }
  if (entries.filter((other) => other.name === entry.name).length > 1) {
    throw new Refusal(`${archiveName} holds ${entry.name} twice, which zip tools read differently: ` +
                      'unpack it and pick one.');
  }
  if ((entry.flags & 0x41) !== 0 || entry.method === 99) {
    throw new Refusal(`${entry.name} in ${archiveName} is encrypted, which this page does not read.`);
  }
  if ((entry.flags & 0x20) !== 0) {
    throw new Refusal(`${entry.name} in ${archiveName} is packed as a patch to other data, which this page ` +
                      'does not read.');
  }
  if (entry.method !== kStored && entry.method !== kDeflated) {
    const method = kMethods[entry.method] ? `${kMethods[entry.method]} (method ${entry.method})` :
                                            `method ${entry.method}, which no zip tool names`;
    throw new Refusal(`${entry.name} in ${archiveName} is packed with ${method}, which this page does not read: ` +
                      'only stored and deflated entries.');
  }
  if (namedAsArchive(entry.name)) {
    throw new Refusal(`${entry.name} in ${archiveName} is a zip archive itself: unpack ${archiveName} and pick ` +
                      'the file inside it.');
  }
  return entry;
}

// Hands `onChunk` the inflated bytes of `length` deflated bytes of `file`
// from `start`, a slice of input at a time, and stops when it throws.
async function inflate(file, start, length, onChunk) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  let stopped = false;
  const feeding = (async () => {
    for (let at = 0; at < length && !stopped; at += kInputSlice) {
      await writer.ready;
      const part = await file.slice(start + at, start + Math.min(length, at + kInputSlice)).arrayBuffer();
      if (!stopped) writer.write(new Uint8Array(part)).catch(() => {});
    }
    if (!stopped) await writer.close();
  })().catch(() => {});  // a failure of the stream shows at the reader
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      onChunk(value);
    }
  } finally {
    stopped = true;
    reader.cancel().catch(() => {});
    writer.abort().catch(() => {});
    await feeding;
  }
}

// The bytes of `entry`: the first `keep` of them, after all of them have
// been read and checked against the size and the CRC32 that the directory
// gives. `sums`, when given, takes every byte too. The bytes never grow past
// the entry's size.
export async function readEntry(file, entry, keep, sums = null) {
  const damaged = (why) => new Refusal(`${entry.name} in ${file.name} is damaged: ${why}.`);
  const header = await readView(file, entry.headerAt, entry.headerAt + kLocalHeaderSize);
  if (header.byteLength < kLocalHeaderSize || header.getUint32(0, true) !== kLocalHeader) {
    throw damaged('its local header is missing');
  }
  const nameLength = header.getUint16(26, true);
  const localName = new Uint8Array(await file.slice(entry.headerAt + kLocalHeaderSize,
                                                    entry.headerAt + kLocalHeaderSize + nameLength).arrayBuffer());
  if (localName.length !== entry.rawName.length || localName.some((b, i) => b !== entry.rawName[i])) {
    throw damaged(`its local header names it ${decodeName(localName, (entry.flags & 0x800) !== 0)}`);
  }
  const dataAt = entry.headerAt + kLocalHeaderSize + nameLength + header.getUint16(28, true);
  if (dataAt + entry.packedSize > file.size) throw damaged('its data is cut off');
  if (entry.method === kStored && entry.packedSize !== entry.size) {
    throw damaged(`it is stored in ${bytes(entry.packedSize)}, and its directory gives ${bytes(entry.size)}`);
  }

  const out = new Uint8Array(Math.min(keep, entry.size));
  const crc = new Crc32();
  let got = 0;
  const take = (chunk) => {
    if (got + chunk.length > entry.size) throw damaged(`it inflates past the ${bytes(entry.size)} its directory gives`);
    if (got < out.length) out.set(chunk.subarray(0, out.length - got), got);
    crc.update(chunk);
    if (sums) sums.update(chunk);
    got += chunk.length;
  };
  if (entry.method === kStored) {
    for (let at = 0; at < entry.size; at += 1024 * 1024) {
      take(new Uint8Array(await file.slice(dataAt + at, dataAt + Math.min(entry.size, at + 1024 * 1024)).arrayBuffer()));
    }
  } else if (entry.packedSize > 0 || entry.size > 0) {
    try {
      await inflate(file, dataAt, entry.packedSize, take);
    } catch (error) {
      if (error instanceof Refusal) throw error;
      throw damaged('its deflated data does not inflate (it breaks off, is broken, or has bytes after its end)');
    }
  }
  if (got !== entry.size) throw damaged(`it inflates to ${bytes(got)}, and its directory gives ${bytes(entry.size)}`);
  if (crc.value() !== entry.crc32) throw damaged('its CRC32 does not match its directory');
  return out;
}
