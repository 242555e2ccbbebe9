// Zip archives, as ROM images often come: the directory at the end of the
// archive is read to find the one entry meant for a slot, and that entry is
// inflated with the browser's own DecompressionStream, never past the size
// that the directory gives it. Runs in the Worker.
'use strict';

const kEndOfDirectory = 0x06054B50;
const kDirectoryEntry = 0x02014B50;
const kLocalHeader = 0x04034B50;
const kEndOfDirectorySize = 22;
const kLongestComment = 0xFFFF;
const kStored = 0;
const kDeflated = 8;
const kNamesShown = 6;

// A file counts as an archive by its name, or by the first bytes of a zip.
async function isArchive(file) {
  if (/\.zip$/i.test(file.name)) return true;
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head.length === 4 && head[0] === 0x50 && head[1] === 0x4B &&
      ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));
}

// The entries of the archive's directory, folders left out.
async function archiveEntries(file) {
  const tailStart = Math.max(0, file.size - kEndOfDirectorySize - kLongestComment);
  const tail = new DataView(await file.slice(tailStart).arrayBuffer());
  let end = -1;
  for (let at = tail.byteLength - kEndOfDirectorySize; at >= 0; --at) {
    if (tail.getUint32(at, true) === kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Refusal(`${file.name} is not a zip archive that this page can read.`);
  const count = tail.getUint16(end + 10, true);
  const directorySize = tail.getUint32(end + 12, true);
  const directoryStart = tail.getUint32(end + 16, true);
  if (count === 0xFFFF || directorySize === 0xFFFFFFFF || directoryStart === 0xFFFFFFFF) {
    throw new Refusal(`${file.name} is a Zip64 archive, which this page does not read: unpack it and pick the file.`);
  }
  if (directoryStart + directorySize > file.size) throw new Refusal(`${file.name} is damaged: its directory is cut off.`);

  const directory = new DataView(await file.slice(directoryStart, directoryStart + directorySize).arrayBuffer());
  const names = new TextDecoder();
  const entries = [];
  let at = 0;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > directory.byteLength || directory.getUint32(at, true) !== kDirectoryEntry) {
      throw new Refusal(`${file.name} is damaged: its directory is unreadable.`);
    }
    const nameLength = directory.getUint16(at + 28, true);
    const entry = {
      flags: directory.getUint16(at + 8, true),
      method: directory.getUint16(at + 10, true),
      crc32: directory.getUint32(at + 16, true),
      packedSize: directory.getUint32(at + 20, true),
      size: directory.getUint32(at + 24, true),
      headerAt: directory.getUint32(at + 42, true),
      name: names.decode(new Uint8Array(directory.buffer, at + 46, nameLength)),
    };
    if (!entry.name.endsWith('/')) entries.push(entry);
    at += 46 + nameLength + directory.getUint16(at + 30, true) + directory.getUint16(at + 32, true);
  }
  return entries;
}

const baseName = (name) => name.slice(name.lastIndexOf('/') + 1);

function listed(entries) {
  const names = entries.slice(0, kNamesShown).map((entry) => entry.name);
  if (entries.length > kNamesShown) names.push(`and ${entries.length - kNamesShown} more`);
  return names.join(', ');
}

// The entry that goes to the slot of `wanted` ("e8.rom"): the one so named,
// in any case and any folder, or else the archive's only file.
function chooseEntry(archiveName, entries, wanted) {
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
  if (entry.flags & 1) throw new Refusal(`${entry.name} in ${archiveName} is encrypted, which this page does not read.`);
  if (entry.method !== kStored && entry.method !== kDeflated) {
    throw new Refusal(`${entry.name} in ${archiveName} is packed with method ${entry.method}, ` +
                      'which this page does not read: only stored and deflated entries.');
  }
  return entry;
}

// The bytes of `entry`: all of them, or only the first `prefix` when that is
// given. A full read is checked against the CRC32 and the size in the
// directory; the bytes never grow past that size.
async function readEntry(file, entry, prefix = null) {
  const damaged = (why) => new Refusal(`${entry.name} in ${file.name} is damaged: ${why}.`);
  const header = new DataView(await file.slice(entry.headerAt, entry.headerAt + 30).arrayBuffer());
  if (header.byteLength < 30 || header.getUint32(0, true) !== kLocalHeader) throw damaged('its header is missing');
  const dataAt = entry.headerAt + 30 + header.getUint16(26, true) + header.getUint16(28, true);

  let stream = file.slice(dataAt, dataAt + entry.packedSize).stream();
  if (entry.method === kDeflated) stream = stream.pipeThrough(new DecompressionStream('deflate-raw'));
  const wanted = prefix === null ? entry.size : Math.min(prefix, entry.size);
  const out = new Uint8Array(wanted);
  const crc = new Crc32();
  const reader = stream.getReader();
  let got = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      const room = out.length - got;
      if (prefix !== null && value.length >= room) {
        out.set(value.subarray(0, room), got);
        got += room;
        break;
      }
      if (value.length > room) throw damaged(`it inflates past the ${bytes(entry.size)} its directory gives`);
      out.set(value, got);
      crc.update(value);
      got += value.length;
    }
  } catch (error) {
    if (error instanceof Refusal) throw error;
    throw damaged(`it does not inflate (${error.message})`);
  } finally {
    reader.cancel().catch(() => {});
  }
  if (got !== wanted) throw damaged(`it inflates to fewer bytes than its directory gives`);
  if (prefix === null && crc.value() !== entry.crc32) throw damaged('its CRC32 does not match its directory');
  return out;
}
