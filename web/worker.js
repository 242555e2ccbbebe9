// The Worker that runs the rompatch program for the page, so that the page
// draws and answers while files are read and patched. The build puts the
// program's module (kWasmBase64, createRompatch), checksums.js and
// archive.js ahead of this file in the Worker's one script.
//
// From the page:  {id, kind: 'inspect', slot: 'e8' | 'n80', file}
//                 {id, kind: 'patch', files: {e8: File | null, n80: File | null}}
// To the page:    {id, kind: 'status', text}, then {id, kind: 'done', ...}
'use strict';

const kExtensionSize = 0x2000;  // all of e8.rom that the program reads
// n80.rom is held three times over while it is patched (as read, in the
// program's folder, in the download), on a phone's browser too.
const kLargestTarget = 256 * 1024 * 1024;
const kProgramNames = {e8: 'e8.rom', n80: 'n80.rom'};

// A file that the page refuses, with the line that says why.
class Refusal extends Error {}

const bytes = (n) => `${n.toLocaleString('en-US')} ${n === 1 ? 'byte' : 'bytes'}`;

const tooLarge = (what, size) => new Refusal(
    `${what} has ${bytes(size)}, and n80.rom may have at most ${bytes(kLargestTarget)} in this page: ` +
    'use the console tool (see "Larger images" below).');

// Compiled once; each patch instantiates it anew, so main runs once per instance.
const compiled = WebAssembly.compile(Uint8Array.from(atob(kWasmBase64), (c) => c.charCodeAt(0)));

// A picked file that the browser no longer gives out says what became of it.
async function guarded(file, read) {
  try {
    return await read();
  } catch (error) {
    if (error instanceof Refusal || error instanceof RangeError) throw error;
    if (error.name === 'NotFoundError') throw new Refusal(`${file.name} is gone from disk since you picked it: pick it again.`);
    if (error.name === 'NotReadableError') throw new Refusal(`${file.name} changed on disk after you picked it: pick it again.`);
    throw new Refusal(`Cannot read ${file.name}: ${error.message}`);
  }
}

// Where a slot's bytes lie in a picked file: the file itself, or the entry of
// a zip archive meant for that slot. read() gives them all, or the first
// `prefix`.
async function located(slot, file) {
  if (!(await isArchive(file))) {
    return {entry: null, what: file.name, size: file.size,
            read: async (prefix = file.size) => new Uint8Array(await file.slice(0, prefix).arrayBuffer())};
  }
  const entry = chooseEntry(file.name, await archiveEntries(file), kProgramNames[slot]);
  return {entry: entry.name, what: `${entry.name} in ${file.name}`, size: entry.size,
          read: (prefix = null) => readEntry(file, entry, prefix)};
}

// The bytes that the program is given for a slot: of e8.rom only as many as
// it reads, of n80.rom the whole image.
async function programBytes(slot, file) {
  return guarded(file, async () => {
    const found = await located(slot, file);
    if (slot === 'e8') return {entry: found.entry, content: await found.read(kExtensionSize)};
    if (found.size > kLargestTarget) throw tooLarge(found.what, found.size);
    return {entry: found.entry, content: await found.read()};
  });
}

// What a picked file holds: its archive entry, if any, and that content's
// size and checksums. An e8.rom too large to hold gets its size alone.
async function inspect(slot, file) {
  return guarded(file, async () => {
    const found = await located(slot, file);
    if (found.size > kLargestTarget) {
      if (slot === 'n80') throw tooLarge(found.what, found.size);
      return {entry: found.entry, size: found.size, sums: null};
    }
    const content = await found.read();
    return {entry: found.entry, size: content.length, sums: await checksums(content)};
  });
}

// One run of the program on a folder in memory that holds the files given.
// The result names the archive entries used, and the size of n80.rom as given.
async function patch(files, status) {
  const folder = [];
  const entries = {e8: null, n80: null};
  let givenSize = null;
  for (const slot of ['e8', 'n80']) {
    if (files[slot] === null) continue;
    status(`Reading ${kProgramNames[slot]}...`);
    const {entry, content} = await programBytes(slot, files[slot]);
    entries[slot] = entry;
    if (slot === 'n80') givenSize = content.length;
    folder.push([kProgramNames[slot], content]);
  }

  status('Patching...');
  const module = await compiled;
  const printed = [];
  const program = await createRompatch({
    print: (text) => printed.push(text),
    printErr: (text) => printed.push(text),
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  });
  program.FS.mkdir('/roms');
  program.FS.chdir('/roms');
  for (const [name, content] of folder) program.FS.writeFile(name, content);
  folder.length = 0;
  const code = program.callMain([]);
  const line = printed.join('\n');
  if (code !== 0) return {code, line, entries, givenSize, patched: null};

  status('Preparing the download...');
  const image = program.FS.readFile('n80.rom');
  return {code, line, entries, givenSize, patched: {blob: new Blob([image], {type: 'application/octet-stream'}), ...await checksums(image)}};
}

self.onmessage = async ({data: request}) => {
  const status = (text) => self.postMessage({id: request.id, kind: 'status', text});
  try {
    const outcome = request.kind === 'inspect' ? await inspect(request.slot, request.file) :
                                                 await patch(request.files, status);
    self.postMessage({id: request.id, kind: 'done', ok: true, ...outcome});
  } catch (error) {
    let message = `The program could not run in this page: ${error}`;
    if (error instanceof Refusal) message = error.message;
    if (error instanceof RangeError) message = 'This page has not enough memory for these files. Use the console tool.';
    self.postMessage({id: request.id, kind: 'done', ok: false, message});
  }
};
