// The form around the rompatch program. The program runs in a Worker (its
// text is kWorkerText, which the build makes), on a folder in memory that
// holds the two picked files under the names the program opens. The form
// keeps the slots, the status and the result; a result is shown only beside
// the files it was made from. No byte leaves the page.
'use strict';

(() => {
  const kLoadOffset = 0x6000;
  const kTrailerOffset = 0x7FFC;
  const kAreaEnd = 0x8000;
  const kCompleted = /^Patched on N80\.ROM\(6000H-([0-9A-F]{4,})\) completed\.$/;

  const byId = (id) => document.getElementById(id);
  const slots = ['e8', 'n80'].map((key) => ({
    key,
    name: `${key}.rom`,
    input: byId(key),
    area: byId(`${key}-slot`),
    picked: byId(`${key}-picked`),
    file: null,
    info: null,       // what the Worker found in the file: its entry, size and checksums
    refusal: null,    // why the file cannot go to the program
    dropNote: null,   // why the last drop was not taken
  }));
  const patchButton = byId('patch');
  const statusLine = byId('status');
  const result = byId('result');
  const download = byId('download');
  let downloadUrl = null;
  let running = false;

  const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0') + 'h';
  const bytes = (n) => `${n.toLocaleString('en-US')} ${n === 1 ? 'byte' : 'bytes'}`;

  // Elements from text and nodes, so that no text is ever taken as markup.
  function element(tag, {className, text} = {}, ...children) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    node.append(...children);
    return node;
  }
  // A range of bytes, first and last, kept on one line.
  const rangeText = (first, last) => `${hex(first)}\u2013${hex(last)}`;
  const range = (first, last) => element('span', {className: 'range', text: rangeText(first, last)});

  // --- the Worker ---------------------------------------------------------
  // One Worker for the page. Should it ever stop, every request still open
  // gets a failure, and the next request starts a new one.
  const workerUrl = URL.createObjectURL(new Blob([kWorkerText], {type: 'text/javascript'}));
  const pending = new Map();
  let requests = 0;
  let worker = null;
  function startWorker() {
    worker = new Worker(workerUrl);
    worker.onmessage = ({data}) => {
      const waiting = pending.get(data.id);
      if (data.kind === 'status') {
        waiting.onStatus(data.text);
        return;
      }
      pending.delete(data.id);
      waiting.resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      worker = null;
      for (const waiting of pending.values()) {
        waiting.resolve({ok: false, message: `The program could not run in this page: ${event.message}`});
      }
      pending.clear();
    };
  }
  const ask = (request, onStatus = () => {}) => new Promise((resolve) => {
    const id = ++requests;
    pending.set(id, {resolve, onStatus});
    if (worker === null) startWorker();
    worker.postMessage({id, ...request});
  });

  // --- the slots ----------------------------------------------------------
  function fillSums(list, {size, sums}) {
    list.replaceChildren();
    const rows = [['Size', size === null ? 'reading...' : bytes(size)]];
    if (sums) {
      rows.push(['CRC32', sums.crc32], ['SHA-1', sums.sha1]);
    } else {
      rows.push(['Checksums', 'not computed for files over 268,435,456 bytes']);
    }
    for (const [term, value] of rows) {
      list.append(element('dt', {text: term}), element('dd', {}, element('code', {text: value})));
    }
  }

  function showSlot(slot) {
    const lines = [];
    if (slot.file === null) {
      lines.push(element('p', {text: `No file: the program finds no ${slot.name}.`}));
    } else if (slot.refusal !== null) {
      lines.push(element('p', {className: 'refused', text: slot.refusal}));
    } else {
      const what = slot.info && slot.info.entry ? `${slot.info.entry} in ${slot.file.name}` : slot.file.name;
      lines.push(element('p', {text: `${what} is given to the program as ${slot.name}.`}));
      // Rows of the same number while the file is read, so that nothing
      // below moves when its figures come.
      const sums = element('dl', {className: 'sums'});
      fillSums(sums, slot.info || {size: null, sums: {crc32: 'reading...', sha1: 'reading...'}});
      lines.push(sums);
    }
    slot.picked.setAttribute('aria-busy', String(slot.file !== null && slot.info === null && slot.refusal === null));
    if (slot.dropNote !== null) lines.push(element('p', {className: 'refused', text: slot.dropNote}));
    slot.picked.replaceChildren(...lines);
  }

  // A slot takes a file (or none): any result made before goes at once, and
  // the Worker finds out what the file holds.
  async function setSlot(slot, file) {
    clearResult('The files changed since the last patch. Press Patch.');
    Object.assign(slot, {file, info: null, refusal: null, dropNote: null});
    showSlot(slot);
    if (file === null) return;
    const found = await ask({kind: 'inspect', slot: slot.key, file});
    if (slot.file !== file) return;  // another file came meanwhile
    if (found.ok) {
      slot.info = found;
    } else {
      slot.refusal = found.message;
    }
    showSlot(slot);
  }

  function lock(locked) {
    for (const slot of slots) {
      slot.input.disabled = locked;
      slot.area.querySelector('.clear').disabled = locked;
      slot.area.classList.toggle('locked', locked);
    }
  }

  // A drop of exactly one file, and no folder, goes into the slot it was
  // dropped on, whatever its name.
  function dropped(slot, transfer) {
    const files = transfer.files;
    const entry = transfer.items && transfer.items.length > 0 && transfer.items[0].webkitGetAsEntry ?
        transfer.items[0].webkitGetAsEntry() : null;
    let note = null;
    if (running) note = 'Not taken: the slots stay as they are while the patch runs.';
    else if (files.length > 1) note = `Not taken: ${files.length} files were dropped, and a slot holds one.`;
    else if (entry && entry.isDirectory) note = `Not taken: ${files[0].name} is a folder. Drop one file.`;
    else if (files.length === 0) note = 'Not taken: nothing that was dropped is a file.';
    if (note !== null) {
      slot.dropNote = note;
      showSlot(slot);
      return;
    }
    const picked = new DataTransfer();
    picked.items.add(files[0]);
    slot.input.files = picked.files;
    setSlot(slot, files[0]);
  }

  // --- the result ---------------------------------------------------------
  function clearResult(why) {
    if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    download.removeAttribute('href');
    byId('patched').hidden = true;
    result.classList.remove('failed');
    byId('verdict').textContent = 'No patch yet';
    byId('source').textContent = why;
    byId('line').textContent = '';
  }

  // Parts of the area 6000h-7FFFh, or of the whole image, as [first, end, kind].
  function parts(length, givenSize, size) {
    const copyEnd = kLoadOffset + Math.min(length, kTrailerOffset - kLoadOffset);
    const area = [[kLoadOffset, copyEnd, 'copy']];
    const untouched = [kLoadOffset + length, kTrailerOffset];
    const keptEnd = Math.min(Math.max(givenSize, untouched[0]), untouched[1]);
    area.push([untouched[0], keptEnd, 'kept'], [keptEnd, untouched[1], 'zero'], [kTrailerOffset, kAreaEnd, 'trailer']);
    const before = Math.min(givenSize, kLoadOffset);
    const whole = [[0, before, 'kept'], [before, kLoadOffset, 'zero'], [kAreaEnd, size, 'kept']];
    const nonEmpty = (list) => list.filter(([first, end]) => end > first);
    return {area: nonEmpty(area), whole: nonEmpty(whole)};
  }

  const kKinds = {copy: 'copied from e8.rom', kept: 'kept from n80.rom', zero: 'zero bytes', trailer: 'trailer'};

  function drawBar(bar, list, from, to, {extra = [], note = ''} = {}) {
    const span = to - from;
    bar.replaceChildren(...extra, ...list.map(([first, end, kind]) => {
      const part = element('span', {className: kind});
      part.style.setProperty('--from', `${(100 * (first - from)) / span}%`);
      part.style.setProperty('--size', `${(100 * (end - first)) / span}%`);
      return part;
    }));
    bar.setAttribute('aria-label', list.map(([first, end, kind]) => `${rangeText(first, end - 1)} ${kKinds[kind]}`)
                                       .join(', ') + '.' + note);
  }

  function showPatched(outcome, source) {
    const {line, givenSize, patched} = outcome;
    const end = parseInt(kCompleted.exec(line)[1], 16);
    const length = end - kLoadOffset;
    const size = patched.size;

    const described = slots.map((slot) => {
      const file = source[slot.key];
      const entry = outcome.entries[slot.key];
      return `${entry ? `${entry} in ` : ''}${file.name} (${bytes(file.size)})`;
    });
    byId('made-from').textContent = `Made from ${described[0]} as e8.rom and ${described[1]} as n80.rom.`;

    const summary = byId('summary');
    if (length === 0) {
      summary.replaceChildren('Copied nothing: the length in e8.rom is 0. Wrote the trailer at ',
                              range(kTrailerOffset, kAreaEnd - 1), '.');
    } else {
      summary.replaceChildren(`Copied ${bytes(length)} (${hex(length)}) from e8.rom to `,
                              range(kLoadOffset, end - 1), ', and wrote the trailer at ',
                              range(kTrailerOffset, kAreaEnd - 1),
                              end > kTrailerOffset ? ', over the last copied bytes.' : '.');
    }
    summary.append(` The patched n80.rom has ${bytes(size)} (${hex(size)}).`);

    const {area, whole} = parts(length, givenSize, size);
    const growth = byId('growth');
    growth.hidden = size === givenSize;
    if (size !== givenSize) {
      const zeros = [...whole, ...area].filter(([, , kind]) => kind === 'zero');
      const ranges = zeros.flatMap(([first, last], i) => [i === 0 ? '' : ' and ', range(first, last - 1)]);
      growth.replaceChildren(`The image grew from ${bytes(givenSize)} to ${bytes(size)}, as writes past its end ` +
                             'make it grow. ', ...(zeros.length === 0 ? ['The copy and the trailer wrote every added byte.'] :
                             ['The added bytes that the copy and the trailer did not write are zero bytes: ', ...ranges, '.']));
    }

    byId('whole-range').replaceChildren(range(0, size - 1));
    const areaMark = element('span', {className: 'area'});
    areaMark.style.setProperty('--from', `${(100 * kLoadOffset) / size}%`);
    areaMark.style.setProperty('--size', `${(100 * (kAreaEnd - kLoadOffset)) / size}%`);
    drawBar(byId('whole'), whole, 0, size,
            {extra: [areaMark], note: ` The patched area, ${rangeText(kLoadOffset, kAreaEnd - 1)}, is shown below.`});
    drawBar(byId('window'), area, kLoadOffset, kAreaEnd);

    fillSums(byId('patched-sums'), {size, sums: patched});
    downloadUrl = URL.createObjectURL(patched.blob);
    download.href = downloadUrl;
    byId('patched').hidden = false;
  }

  function showOutcome(succeeded, sourceText, line) {
    result.classList.toggle('failed', !succeeded);
    byId('verdict').textContent = succeeded ? 'Patched' : 'Not patched';
    byId('source').textContent = sourceText;
    byId('line').textContent = line;
    statusLine.textContent = succeeded ? 'Patched: the download is ready.' : `Not patched: ${line}`;
    result.dataset.runs = String(Number(result.dataset.runs) + 1);
  }

  async function patch(event) {
    event.preventDefault();
    // The button keeps the focus while the program runs: one run at a time.
    if (running) return;
    running = true;
    clearResult('The patch runs.');
    lock(true);
    patchButton.setAttribute('aria-busy', 'true');
    performance.mark('rompatch-patch');
    try {
      const refused = slots.filter((slot) => slot.refusal !== null);
      if (refused.length > 0) {
        showOutcome(false, 'The program did not run:', refused.map((slot) => slot.refusal).join('\n'));
        return;
      }
      const source = Object.fromEntries(slots.map((slot) => [slot.key, slot.file]));
      const outcome = await ask({kind: 'patch', files: source}, (text) => {
        statusLine.textContent = text;
      });
      if (!outcome.ok) {
        showOutcome(false, 'The program did not run:', outcome.message);
        return;
      }
      if (outcome.code === 0) showPatched(outcome, source);
      showOutcome(outcome.code === 0, 'The program printed:', outcome.line);
    } finally {
      running = false;
      lock(false);
      patchButton.removeAttribute('aria-busy');
      performance.measure('rompatch-patch', 'rompatch-patch');
    }
  }

  for (const slot of slots) {
    showSlot(slot);
    slot.input.addEventListener('change', () => setSlot(slot, slot.input.files[0] || null));
    slot.area.addEventListener('dragover', (event) => {
      event.preventDefault();
      slot.area.classList.add('dropping');
    });
    slot.area.addEventListener('dragleave', () => slot.area.classList.remove('dropping'));
    slot.area.addEventListener('drop', (event) => {
      event.preventDefault();
      slot.area.classList.remove('dropping');
      dropped(slot, event.dataTransfer);
    });
    slot.area.querySelector('.clear').addEventListener('click', () => {
      slot.input.value = '';
      setSlot(slot, null);
    });
  }
  byId('patch-form').addEventListener('submit', patch);
})();
