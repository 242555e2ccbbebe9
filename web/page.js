// The page around the rompatch program. It puts the two picked files into a
// folder in memory under the names the program opens, runs a fresh instance
// of the program there, and shows the line it printed. On success it offers
// the patched n80.rom for download. No byte leaves the page.
'use strict';

(() => {
  const kLoadOffset = 0x6000;
  const kTrailerOffset = 0x7FFC;
  const kTrailerSize = 4;
  // A picked file is held three times over while it is patched (as read, in
  // the program's folder, in the download), on a phone's browser too.
  const kLargestFile = 256 * 1024 * 1024;
  const kCompleted = /^Patched on N80\.ROM\(6000H-([0-9A-F]{4,})\) completed\.$/;

  const byId = (id) => document.getElementById(id);
  const slots = [
    {input: byId('e8'), name: 'e8.rom'},
    {input: byId('n80'), name: 'n80.rom'},
  ];
  const form = byId('patch-form');
  const patchButton = byId('patch');
  const result = byId('result');
  const download = byId('download');
  let downloadUrl = null;
  let running = false;

  // A failure of the page itself, before the program could run.
  class PageError extends Error {}

  const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0') + 'h';
  const mebibytes = (n) => (n / (1024 * 1024)).toFixed(1) + ' MiB';

  function showPicked(slot) {
    const file = slot.input.files[0];
    byId(slot.input.id + '-picked').textContent = file ?
        `${file.name}, ${file.size} bytes, is given to the program as ${slot.name}.` :
        `No file: the program finds no ${slot.name}.`;
  }

  async function load(slot) {
    const file = slot.input.files[0];
    if (!file) return null;
    if (file.size > kLargestFile) {
      throw new PageError(`${file.name} is too large for this page: it has ${mebibytes(file.size)}, and ` +
                          `${slot.name} may have at most ${mebibytes(kLargestFile)} here. Use the console tool.`);
    }
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      throw new PageError(`Cannot load ${file.name} into this page: ${error.message}`);
    }
  }

  // One run of the program, in an instance and a folder of its own.
  async function run(files) {
    const printed = [];
    const program = await createRompatch({
      print: (text) => printed.push(text),
      printErr: (text) => printed.push(text),
    });
    program.FS.mkdir('/roms');
    program.FS.chdir('/roms');
    for (const [name, bytes] of files) program.FS.writeFile(name, bytes);
    const status = program.callMain([]);
    return {status, line: printed.join('\n'), target: status === 0 ? program.FS.readFile('n80.rom') : null};
  }

  function offerDownload(bytes) {
    if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
    downloadUrl = bytes === null ? null : URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    if (downloadUrl === null) {
      download.removeAttribute('href');
    } else {
      download.href = downloadUrl;
    }
  }

  function place(element, from, size, total) {
    element.hidden = size === 0;
    element.style.left = `${(100 * from) / total}%`;
    element.style.width = `${(100 * size) / total}%`;
  }

  // Where the bytes went, from the end offset that the program reported.
  function showPatched(line, target) {
    const match = kCompleted.exec(line);
    const end = match ? parseInt(match[1], 16) : kLoadOffset;
    const length = end - kLoadOffset;
    const copied = length === 0 ? 'Copied nothing' :
        `Copied ${length} bytes (${hex(length)}) to 6000H-${match[1]}`;
    byId('summary').textContent = `${copied}, and wrote the trailer at 7FFCh-7FFFh. ` +
        `The patched n80.rom has ${target.length} bytes (${hex(target.length)}).`;
    place(byId('strip-copy'), kLoadOffset, length, target.length);
    place(byId('strip-trailer'), kTrailerOffset, kTrailerSize, target.length);
    byId('strip-end').textContent = hex(target.length);
    byId('strip').setAttribute('aria-label', `The image from 0000h to ${hex(target.length)}: ` +
        (length === 0 ? 'nothing copied' : `${hex(kLoadOffset)} to ${hex(end - 1)} copied from e8.rom`) +
        `, trailer at ${hex(kTrailerOffset)} to ${hex(kTrailerOffset + kTrailerSize - 1)}.`);
  }

  function show(succeeded, source, line, target) {
    result.classList.toggle('failed', !succeeded);
    byId('verdict').textContent = succeeded ? 'Patched' : 'Not patched';
    byId('source').textContent = source;
    byId('line').textContent = line;
    if (succeeded) showPatched(line, target);
    offerDownload(succeeded ? target : null);
    byId('patched').hidden = !succeeded;
    result.hidden = false;
    result.dataset.runs = String(Number(result.dataset.runs) + 1);
  }

  async function patch(event) {
    event.preventDefault();
    // The button keeps the focus while the program runs: one run at a time.
    if (running) return;
    running = true;
    patchButton.setAttribute('aria-busy', 'true');
    performance.mark('rompatch-patch');
    try {
      const files = [];
      for (const slot of slots) {
        const bytes = await load(slot);
        if (bytes !== null) files.push([slot.name, bytes]);
      }
      const outcome = await run(files);
      show(outcome.status === 0, 'The program printed:', outcome.line, outcome.target);
    } catch (error) {
      let message = `The program could not run in this page: ${error}`;
      if (error instanceof PageError) message = error.message;
      if (error instanceof RangeError) message = 'This page has not enough memory for these files. Use the console tool.';
      show(false, 'The program did not run:', message, null);
    } finally {
      running = false;
      patchButton.removeAttribute('aria-busy');
      performance.measure('rompatch-patch', 'rompatch-patch');
    }
  }

  for (const slot of slots) {
    const area = slot.input.closest('.slot');
    showPicked(slot);
    slot.input.addEventListener('change', () => showPicked(slot));
    area.addEventListener('dragover', (event) => {
      event.preventDefault();
      area.classList.add('dropping');
    });
    area.addEventListener('dragleave', () => area.classList.remove('dropping'));
    // A dropped file goes into the slot it was dropped on, whatever its name.
    area.addEventListener('drop', (event) => {
      event.preventDefault();
      area.classList.remove('dropping');
      const file = event.dataTransfer.files[0];
      if (!file) return;
      const picked = new DataTransfer();
      picked.items.add(file);
      slot.input.files = picked.files;
      showPicked(slot);
    });
    area.querySelector('.clear').addEventListener('click', () => {
      slot.input.value = '';
      showPicked(slot);
    });
  }
  form.addEventListener('submit', patch);
})();
