// The Worker that runs the rompatch program for the page, so that the page
// draws and answers while files are read and patched. The build bundles it,
// what it imports and the program (Emscripten's module and its .wasm) into
// the Worker's one script.
//
// The page reads each picked file itself, as every browser lets a page read
// what its user picked, and hands over its bytes: all of them, or the first
// 2000h and the last kEndRecordReach bytes of a file larger than the page
// takes (`whole` false), where an archive's end record would be.
// From the page:  {id, kind: 'inspect', slot: 'e8' | 'n80', picked, limit}
//                 {id, kind: 'patch', picked: {e8: picked, n80: picked}, limit, anyway: {e8, n80}}
//                 where picked = {name, size, buffer, whole, tail}, and anyway
//                 says of each slot whose bytes look like another kind of
//                 file (looksLike) that its user chose to patch it all the same
// To the page:    {id, kind: 'status', text}, then {id, kind: 'done', ..., spare},
//                 spare the largest of the buffers given, handed back;
//                 {id, kind: 'part'} while the download is made, which the
//                 page answers with {id, kind: 'more'} once it has drawn
import {NotAnArchive, archiveEntries, baseName, chooseEntry, isSystemLeftover, namedAsArchive, readEntry,
        shownName} from './archive.js';
import {lastEndRecord} from './end_record.js';
import {checksums} from './checksums.js';
import {fileKind, kKindHead} from './file_kind.js';
import {Refusal} from './refusal.js';
import {bytes, kOutOfMemory} from './texts.js';
import {kImageSize as kExtensionSize} from 'rompatch-build/web/image_layout.js';
import createRompatch from 'rompatch-build/worker/rompatch.js';
import kProgramWasm from 'rompatch-build/worker/rompatch.wasm';

const kProgramNames = {e8: 'e8.rom', n80: 'n80.rom'};
const otherSlot = (slot) => (slot === 'e8' ? 'n80' : 'e8');
// The line that main.cpp prints on success.
const kCompleted = /^Patched on N80\.ROM\(6000H-([0-9A-F]{4,})\) completed\.$/;

// `by` says where the size comes from, where it is not the file's own.
const tooLarge = (what, size, limit, by = '') => new Refusal(
    `${what} has ${bytes(size)}${by}, and n80.rom may have at most ${bytes(limit)} in this page: ` +
    'use the console tool (see "Larger images" below).');

// An archive's entry is held whole, to be checked before it is used: one
// larger than the page holds is refused by the size its directory gives.
function entryTooLarge(slot, what, size, limit) {
  const by = ' by the archive\'s directory';
  if (slot === 'n80') return tooLarge(what, size, limit, by);
  return new Refusal(`${what} has ${bytes(size)}${by}, and an entry may have at most ${bytes(limit)} in this page: ` +
                     'unpack it first and pick the file itself.');
}

// Compiled once; each patch instantiates it anew, so main runs once per instance.
const compiled = WebAssembly.compile(kProgramWasm);

// The picked bytes as the archive reader reads a file: a name, a size, and
// slices that give their bytes. (WebKit's Worker cannot read back a Blob
// made of bytes it holds.)
const inMemory = (name, buffer) => ({
  name,
  size: buffer.byteLength,
  slice: (start, end = buffer.byteLength) => ({arrayBuffer: async () => buffer.slice(start, end)}),
});

// Where a slot's bytes lie in a picked file: the file itself, or the entry of
// a zip archive meant for that slot. Whatever its name, a file with an end
// record is read as an archive, or refused as a damaged one. read(keep)
// gives the first `keep` bytes, after reading and checking all of them.
// alsoHolds names the archive's entries for the other slot.
async function located(slot, picked, limit) {
  const file = inMemory(picked.name, picked.buffer);
  const plain = {entry: null, what: picked.name, size: picked.size, alsoHolds: [],
                 read: async (keep) => new Uint8Array(picked.buffer, 0, Math.min(keep, picked.buffer.byteLength))};
  const named = namedAsArchive(picked.name);
  if (!picked.whole) {
    if (!named && lastEndRecord(new DataView(picked.tail)) < 0) return plain;
    throw tooLarge(picked.name, picked.size, limit);
  }
  let entries;
  try {
    entries = await archiveEntries(file);
  } catch (error) {
    if (error instanceof NotAnArchive && !named) return plain;
    throw error;
  }
  const entry = chooseEntry(picked.name, entries, kProgramNames[slot]);
  const what = `${shownName(entry.name)} in ${picked.name}`;
  // The only file of an archive is taken whatever its name, but not when it
  // is named for the other slot.
  const forOther = (each) => !isSystemLeftover(each.name) &&
      baseName(each.name).toLowerCase() === kProgramNames[otherSlot(slot)];
  if (forOther(entry)) {
    throw new Refusal(`${picked.name} holds no ${kProgramNames[slot]}, only ${shownName(entry.name)}, the image for ` +
                      `the ${kProgramNames[otherSlot(slot)]} slot: pick ${kProgramNames[slot]} here.`);
  }
  if (entry.size > limit) throw entryTooLarge(slot, what, entry.size, limit);
  return {entry: entry.name, what, size: entry.size, alsoHolds: entries.filter(forOther).map((each) => each.name),
          read: (keep) => readEntry(file, entry, keep)};
}

// What a picked file holds: its archive entry, if any, and that content's
// size, checksums and the kind of file that it looks like (looksLike), if
// any. A plain e8.rom too large to hold gets its size alone.
async function inspect(slot, picked, limit) {
  const found = await located(slot, picked, limit);
  if (found.entry === null && !picked.whole) {
    if (slot === 'n80') throw tooLarge(found.what, found.size, limit);
    return {entry: null, size: found.size, sums: null, alsoHolds: found.alsoHolds,
            looksLike: fileKind(new Uint8Array(picked.buffer, 0, Math.min(kKindHead, picked.buffer.byteLength)))};
  }
  const content = await found.read(found.size);
  return {entry: found.entry, size: content.length, sums: await checksums(content), alsoHolds: found.alsoHolds,
          looksLike: fileKind(content.subarray(0, kKindHead))};
}

// Bytes that look like another kind of file go to the program only once
// the user has said to patch them all the same: until then the slot asks.
class Unanswered extends Refusal {}
function askedFirst(slot, what, content, anyway) {
  const looksLike = fileKind(content.subarray(0, kKindHead));
  if (looksLike === null || anyway) return;
  const error = new Unanswered(`${what} looks like ${looksLike}: say in the ${kProgramNames[slot]} slot whether to ` +
                               'use it anyway.');
  error.looksLike = looksLike;
  throw error;
}

// The bytes that the program is given for a slot: of e8.rom only as many as
// it reads, of n80.rom the whole image.
async function programBytes(slot, picked, limit, anyway) {
  const found = await located(slot, picked, limit);
  if (slot === 'e8') {
    const content = await found.read(kExtensionSize);
    askedFirst(slot, found.what, content, anyway);
    return {entry: found.entry, size: found.size, content};
  }
  if (found.entry === null && !picked.whole) throw tooLarge(found.what, found.size, limit);
  const content = await found.read(found.size);
  askedFirst(slot, found.what, content, anyway);
  return {entry: found.entry, size: found.size, content};
}

// The program, instantiated anew; a module that does not instantiate is a
// failure here too.
async function startProgram(printed) {
  const module = await compiled;
  return new Promise((resolve, reject) => {
    createRompatch({
      print: (text) => printed.push(text),
      printErr: (text) => printed.push(text),
      onAbort: (what) => reject(new Error(`the program stopped: ${what}`)),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

// One run of the program on a folder in memory that holds the files given.
// The result names the archive entries used, the sizes of what each slot
// gave (the entry's, where there is one), how many bytes of e8.rom the
// program was given and the length in its bytes 5 and 6 (null where it is
// too short to hold them), and on success the end offset that it printed.
// A slot's file that is refused says which slot it was in.
async function patch(picked, limit, anyway, status, nextPart) {
  const folder = [];
  const entries = {e8: null, n80: null};
  const sizes = {e8: null, n80: null};
  let givenSize = null;
  let extensionBytes = 0;
  let field = null;
  for (const slot of ['e8', 'n80']) {
    const {entry, size, content} = await programBytes(slot, picked[slot], limit, anyway[slot]).catch((error) => {
      if (error instanceof Refusal) error.slot = slot;
      throw error;
    });
    entries[slot] = entry;
    sizes[slot] = size;
    if (slot === 'n80') givenSize = content.length;
    if (slot === 'e8') extensionBytes = content.length;
    if (slot === 'e8' && content.length >= 7) field = new DataView(content.buffer, content.byteOffset).getInt16(5, true);
    folder.push([kProgramNames[slot], content]);
  }

  status('Patching...');
  const printed = [];
  const program = await startProgram(printed);
  program.FS.mkdir('/roms');
  program.FS.chdir('/roms');
  // The folder takes the bytes as they are, not a copy: an n80.rom may
  // have as many bytes as the page holds.
  for (const [name, content] of folder) program.FS.writeFile(name, content, {canOwn: true});
  folder.length = 0;
  const code = program.callMain([]);
  const line = printed.join('\n');
  const outcome = {code, line, entries, sizes, givenSize, extensionBytes, field, end: null, patched: null};
  if (code !== 0) return outcome;
  const completed = kCompleted.exec(line);
  if (completed === null) throw new Refusal(`The program ended with status 0 and printed this instead: ${line}`);
  outcome.end = parseInt(completed[1], 16);

  status('Preparing the download...');
  // The patched image is the folder's own bytes, not a copy of them: one
  // buffer fewer of a large image to hold, and to give back (see reading.js).
  const {node} = program.FS.lookupPath('n80.rom');
  const image = node.contents.subarray(0, node.usedBytes);
  program.FS.unlink('n80.rom');
  const sums = await checksums(image);
  outcome.patched = {blob: await downloadBlob(image, nextPart), ...sums};
  return outcome;
}

// WebKit copies the bytes of a Blob made in a Worker on the page's thread,
// all at once: a large image goes into parts of kBlobPart bytes, one each
// time the page has drawn, and the download is the Blob of those parts.
const kBlobPart = 4 * 1024 * 1024;
async function downloadBlob(image, nextPart) {
  const type = {type: 'application/octet-stream'};
  if (image.length <= kBlobPart) return new Blob([image], type);
  const parts = [];
  for (let at = 0; at < image.length; at += kBlobPart) {
    if (at > 0) await nextPart();
    parts.push(new Blob([image.subarray(at, at + kBlobPart)]));
  }
  return new Blob(parts, type);
}

// The page's answer to {id, kind: 'part'}, once it has drawn: {id, kind: 'more'}.
const awaitingPage = new Map();

self.onmessage = async ({data: request}) => {
  if (request.kind === 'more') {
    const more = awaitingPage.get(request.id);
    awaitingPage.delete(request.id);
    if (more) more();
    return;
  }
  const status = (text) => self.postMessage({id: request.id, kind: 'status', text});
  const nextPart = () => new Promise((resolve) => {
    awaitingPage.set(request.id, resolve);
    self.postMessage({id: request.id, kind: 'part'});
  });
  let reply;
  try {
    const outcome = request.kind === 'inspect' ? await inspect(request.slot, request.picked, request.limit) :
                                                 await patch(request.picked, request.limit, request.anyway, status, nextPart);
    reply = {ok: true, ...outcome};
  } catch (error) {
    let message = `The program could not run in this page: ${error && error.message ? error.message : error}`;
    if (error instanceof Refusal) message = error.message;
    if (error instanceof RangeError) message = kOutOfMemory;
    // A file refused names its slot: the file's fault, not the page's.
    let slot = error && error.slot ? error.slot : null;
    if (request.kind === 'inspect' && error instanceof Refusal) slot = request.slot;
    const looksLike = error instanceof Unanswered ? error.looksLike : null;
    reply = {ok: false, message, slot, looksLike};
  }
  // The largest buffer that the page gave goes back to it, for the next file
  // of its size (see reading.js): nothing here uses it any more.
  const given = request.kind === 'inspect' ? [request.picked] : [request.picked.e8, request.picked.n80];
  const spare = given.map((picked) => picked.buffer).reduce((a, b) => (b.byteLength > a.byteLength ? b : a));
  self.postMessage({id: request.id, kind: 'done', ...reply, spare}, [spare]);
};
