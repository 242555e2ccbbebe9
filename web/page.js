// The form around the rompatch program. The program runs in a Worker (its
// text is kWorkerText, which the build writes into worker-text.js, the
// script that the page loads ahead of this one), on a folder in memory that
// holds the two picked files under the names the program opens. The form
// keeps the slots, the status and the result; a result is shown only beside
// the files it was made from. No byte leaves the page.
import {kEndRecordReach} from './end_record.js';
// Over http(s), the page installs itself for offline use; see offline.js.
import './offline.js';
import {bytes, kOutOfMemory} from './texts.js';
import {kAreaEnd, kImageSize as kExtensionSize, kLoadOffset, kTrailerOffset} from 'rompatch-build/web/image_layout.js';

(() => {
  // The largest n80.rom that the page holds, as the build wrote it into the page.
  const kLargestImage = Number(document.documentElement.dataset.largestImage);

  const byId = (id) => document.getElementById(id);
  // A phone's width: what is long folds away, so that Patch and the outcome
  // stay within reach.
  const narrow = matchMedia('(max-width: 30rem)');
  const slots = ['e8', 'n80'].map((key) => ({
    key,
    name: `${key}.rom`,
    input: byId(key),
    area: byId(`${key}-slot`),
    picked: byId(`${key}-picked`),
    file: null,
    look: null,       // the latest look into the file; an older one that ends is dropped
    interrupted: false,  // whether that look was cut off as the page was hidden
    info: null,       // what the Worker found in the file: its entry, size and checksums
    refusal: null,    // why the file cannot go to the program
    refusedFile: false,  // whether that is the file's fault, not the page's
    looksLike: null,  // the other kind of file that its bytes look like ("a 7z archive"), about which the slot asks
    anyway: false,    // whether the user said to patch such a file all the same
    dropNote: null,   // why the last drop was not taken
    figuresOpen: null,  // whether the user opened or closed its figures
  }));
  const other = (slot) => slots.find((each) => each !== slot);
  const patchButton = byId('patch');
  const statusLine = byId('status');
  const result = byId('result');
  const download = byId('download');
  const shareButton = byId('share');
  let downloadUrl = null;
  // The patched image as a file to share, where the browser can share files.
  let shareFile = null;
  let running = false;
  // Times the page was hidden (left for another, kept in the back/forward
  // cache): a read begun before then may have been cut off by the browser,
  // which is no fault of the file.
  let hides = 0;
  let shown = true;
  const awaitingShow = new Set();
  // What `promise` gives, or `instead` once the page is shown again after it
  // was hidden: a read begun before then may never end (Firefox), and a run
  // must end all the same.
  function unlessShownAgain(promise, instead) {
    let shownAgain;
    const shownNow = new Promise((resolve) => {
      shownAgain = resolve;
    });
    awaitingShow.add(shownAgain);
    return Promise.race([promise, shownNow.then(() => instead)]).finally(() => awaitingShow.delete(shownAgain));
  }

  const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0') + 'h';
  // A file's name without its folders, in lower case, as the program's names are matched.
  const baseName = (name) => name.slice(name.lastIndexOf('/') + 1).toLowerCase();

  // Elements from text and nodes, so that no text is ever taken as markup.
  function element(tag, {className, text} = {}, ...children) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    node.append(...children);
    return node;
  }
  // A range of bytes, first and last (one address for one byte), kept on one line.
  const rangeText = (first, last) => (first === last ? hex(first) : `${hex(first)}\u2013${hex(last)}`);
  const range = (first, last) => element('span', {className: 'range', text: rangeText(first, last)});

  // --- the Worker ---------------------------------------------------------
  // One Worker for the page. Should it ever stop, every request still open
  // gets a failure, and the next request starts a new one.
  const workerUrl = URL.createObjectURL(new Blob([kWorkerText], {type: 'text/javascript'}));
  const pending = new Map();
  // How long a page that draws no frame (hidden) waits for one.
  const kHiddenFrame = 100;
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
      if (data.kind === 'part') {
        // Once the page has drawn, or after kHiddenFrame ms, as a hidden
        // page draws no frame.
        const more = () => {
          if (worker !== null) worker.postMessage({id: data.id, kind: 'more'});
        };
        new Promise((resolve) => {
          requestAnimationFrame(resolve);
          setTimeout(resolve, kHiddenFrame);
        }).then(more);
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
  const ask = (request, transfer, onStatus = () => {}) => new Promise((resolve) => {
    const id = ++requests;
    pending.set(id, {resolve, onStatus});
    if (worker === null) startWorker();
    worker.postMessage({id, limit: kLargestImage, ...request}, transfer);
  });

  // A file's bytes, read a slice at a time: WebKit copies a whole file's
  // bytes into its buffer on the page's thread at once.
  const kReadSlice = 8 * 1024 * 1024;
  async function readWhole(file) {
    if (file.size <= kReadSlice) return file.arrayBuffer();
    const whole = new Uint8Array(file.size);
    for (let at = 0; at < file.size; at += kReadSlice) {
      whole.set(new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer()), at);
    }
    return whole.buffer;
  }

  // A picked file as the Worker takes it: its bytes, read here, where every
  // browser lets the page read what its user picked; of a file larger than
  // the page holds, the first 2000h and the end, where an archive's end
  // record would be. A file that the browser no longer gives out says what
  // became of it.
  async function readPicked(file) {
    const whole = file.size <= kLargestImage;
    try {
      const buffer = whole ? await readWhole(file) : await file.slice(0, kExtensionSize).arrayBuffer();
      const tail = whole ? null : await file.slice(file.size - kEndRecordReach).arrayBuffer();
      return {ok: true, picked: {name: file.name, size: file.size, buffer, whole, tail}};
    } catch (error) {
      if (error.name === 'NotFoundError') return {ok: false, message: `${file.name} is gone from disk since you picked it: pick it again.`};
      if (error.name === 'NotReadableError') return {ok: false, message: `${file.name} changed on disk after you picked it: pick it again.`};
      // Firefox does not say which.
      if (error.name === 'AbortError') return {ok: false, message: `${file.name} changed on disk, or went, after you picked it: pick it again.`};
      if (error instanceof RangeError) return {ok: false, message: kOutOfMemory};
      return {ok: false, message: `Cannot read ${file.name}: ${error.message}`};
    }
  }

  // --- the slots ----------------------------------------------------------
  function fillSums(list, {size, sums}) {
    list.replaceChildren();
    const rows = [['Size', size === null ? 'reading...' : bytes(size)]];
    if (sums) {
      rows.push(['CRC32', sums.crc32], ['SHA-1', sums.sha1]);
    } else {
      rows.push(['Checksums', `not computed for files over ${bytes(kLargestImage)}`]);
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
      lines.push(element('p', {text: asks(slot) ? `${what} goes to the program as ${slot.name} only if you say so ` +
                                                  'below.' : `${what} is given to the program as ${slot.name}.`}));
      // Rows of the same number while the file is read, so that nothing
      // below moves when its figures come.
      const sums = element('dl', {className: 'sums'});
      const figures = slot.info || {size: null, sums: {crc32: 'reading...', sha1: 'reading...'}};
      fillSums(sums, figures);
      lines.push(foldFigures(slot, sums, figures));
      if (asks(slot)) lines.push(question(slot, what));
      if (slot.looksLike !== null && slot.anyway) {
        lines.push(element('p', {className: 'note', text: `It looks like ${slot.looksLike}: it is used as it is, ` +
                                                          'as you said.'}));
      }
      lines.push(...mixUps(slot).map((text) => element('p', {className: 'note', text})));
      if (slot.key === 'e8' && slot.info && slot.info.size > kExtensionSize) {
        const swapped = other(slot).info && other(slot).info.size < slot.info.size;
        lines.push(element('p', {className: 'note', text: `It has ${bytes(slot.info.size)}: the program reads only ` +
            `its first ${bytes(kExtensionSize)} (2000h).` + (swapped ? ' It is larger than the file for n80.rom: ' +
            'are the two files in each other\'s slot?' : '')}));
      }
    }
    slot.picked.setAttribute('aria-busy', String(slot.file !== null && slot.info === null && slot.refusal === null));
    if (slot.dropNote !== null) lines.push(element('p', {className: 'refused', text: slot.dropNote}));
    // While it holds the same file a slot does not shrink (as its figures
    // give way to a refusal): Patch, below it, stays where the user aims.
    if (slot.file !== null) slot.picked.style.minHeight = `${slot.picked.getBoundingClientRect().height}px`;
    slot.picked.replaceChildren(...lines);
  }

  // A slot's figures, folded on a narrow screen into one line of its size
  // and CRC32 that opens on the rest.
  function foldFigures(slot, sums, {size, sums: figures}) {
    const line = size === null ? 'reading...' :
                                 bytes(size) + (figures ? `, CRC32 ${figures.crc32}` : '');
    const fold = element('details', {className: 'figures'}, element('summary', {text: line}), sums);
    fold.open = slot.figuresOpen === null ? !narrow.matches : slot.figuresOpen;
    fold.addEventListener('toggle', () => {
      if (fold.isConnected) slot.figuresOpen = fold.open;
    });
    return fold;
  }

  // Whether the slot waits for its user to say if a file that looks like
  // another kind of file is to be patched all the same.
  const asks = (slot) => slot.looksLike !== null && !slot.anyway && slot.refusal === null;
  const questionText = (slot, what) => `${what} looks like ${slot.looksLike}, not a ROM image: unpack it first and ` +
      `pick the file inside it. A ROM image can begin with these bytes too: use it as ${slot.name} anyway?`;

  // The question, and its two answers: use the file as it is, or empty the slot.
  function question(slot, what) {
    const yes = element('button', {className: 'answer', text: `Use it as ${slot.name} anyway`});
    const no = element('button', {className: 'answer', text: `No, clear the ${slot.name} slot`});
    for (const [button, answer] of [[yes, 'anyway'], [no, 'clear']]) {
      button.type = 'button';
      button.dataset.answer = answer;
      button.disabled = running;
    }
    yes.addEventListener('click', () => {
      slot.anyway = true;
      clearResult(nextStep());
      showSlot(slot);
      slot.input.focus();
      say(`The ${slot.name} slot uses ${slot.file.name} as it is.`);
    });
    no.addEventListener('click', () => {
      const name = slot.file.name;
      slot.input.value = '';
      setSlot(slot, null);
      slot.input.focus();
      say(`Cleared the ${slot.name} slot: pick the file inside ${name} once it is unpacked.`);
    });
    return element('div', {className: 'question'}, element('p', {className: 'asked', text: questionText(slot, what)}),
                   yes, no);
  }

  // What may have gone into the wrong slot, as questions to the user: a file
  // named for the other slot, the same bytes in both, an archive that holds
  // the other slot's image too.
  function mixUps(slot) {
    const notes = [];
    const there = other(slot);
    if (slot.info === null) return notes;
    if (slot.info.entry === null && baseName(slot.file.name) === there.name) {
      notes.push(`It is named ${there.name}: is it in the ${slot.name} slot by mistake?`);
    }
    if (there.info !== null && there.refusal === null && slot.info.sums && there.info.sums &&
        slot.info.size === there.info.size && slot.info.sums.sha1 === there.info.sums.sha1) {
      notes.push(`It has the same bytes as the file for ${there.name}: is one of them the wrong file?`);
    }
    if (slot.info.alsoHolds.length > 0) {
      notes.push(`${slot.file.name} holds ${slot.info.alsoHolds.join(', ')} too, the image for ${there.name}: pick ` +
                 `${slot.file.name} for the ${there.name} slot as well.`);
    }
    return notes;
  }

  const slotNames = (list) => list.map((slot) => `the ${slot.name} slot`).join(' and ');

  // The next step that works, for the result while it holds no result.
  function nextStep() {
    const empty = slots.filter((slot) => slot.file === null);
    if (empty.length === 2) return 'Pick the two files and press Patch.';
    if (empty.length === 1) return `Pick ${empty[0].name}, then press Patch.`;
    const refused = slots.filter((slot) => slot.refusal !== null);
    if (refused.length > 0) {
      return `Pick another file for ${slotNames(refused)}: its slot says ` +
             'why this one cannot be patched.';
    }
    const asking = slots.filter(asks);
    if (asking.length > 0) return `Answer the question in ${slotNames(asking)}, then press Patch.`;
    return Number(result.dataset.runs) > 0 ? 'The files changed since the last patch. Press Patch.' : 'Press Patch.';
  }
  const showNextStep = () => {
    if (!running && byId('patched').hidden && !result.classList.contains('failed')) {
      byId('source').textContent = nextStep();
    }
  };

  // A slot takes a file (or none): any result made before goes at once, and
  // the Worker finds out what the file holds.
  async function setSlot(slot, file) {
    const look = {hides};
    Object.assign(slot, {file, look, interrupted: false, info: null, refusal: null, refusedFile: false, dropNote: null,
                         looksLike: null, anyway: false});
    slot.picked.style.minHeight = '';
    clearResult(nextStep());
    showSlot(slot);
    if (file === null) {
      showSlot(other(slot));
      return;
    }
    const read = await readPicked(file);
    const found = read.ok ? await ask({kind: 'inspect', slot: slot.key, picked: read.picked}, [read.picked.buffer]) :
                            read;
    if (slot.look !== look) return;  // another file, or another look, came meanwhile
    if (!found.ok && look.hides !== hides) {
      // Cut off as the page was left: looked at again once it is shown.
      slot.interrupted = true;
      if (shown) setSlot(slot, file);
      return;
    }
    // A refusal that no run has said yet is said as it is shown.
    let unsaid = false;
    let unasked = false;
    if (found.ok) {
      // A run that ended meanwhile may have asked already.
      unasked = found.looksLike !== null && slot.looksLike === null && !running;
      Object.assign(slot, {info: found, looksLike: found.looksLike});
    } else {
      // A run that ended meanwhile may have refused this very file: its
      // result, which points to this slot, stands. Whatever else was made
      // from the file meanwhile goes with it.
      const refusedByRun = slot.refusal !== null;
      Object.assign(slot, {refusal: found.message, refusedFile: found.slot === slot.key});
      unsaid = !running && !refusedByRun;
      if (unsaid) clearResult(nextStep());
    }
    showSlot(slot);
    showSlot(other(slot));
    showNextStep();
    // Said in the status line too, the page's live region.
    if (unsaid) say(`Refused for the ${slot.name} slot: ${found.message}`);
    if (unasked) say(`Asked in the ${slot.name} slot: ${questionText(slot, slot.file.name)}`);
  }

  // A slot takes what its input holds, where the browser filled or emptied
  // the input without a `change`: files restored on reload, a page back
  // from the back/forward cache. What the user sees chosen is what is patched.
  // A look that was still going on as the page was left, or that the
  // browser cut off then, is begun again.
  function takeInput(slot) {
    if (slot.input.files.length > 1) {
      placeTogether(slot, [...slot.input.files]);
      return;
    }
    const file = slot.input.files.length > 0 ? slot.input.files[0] : null;
    const cutOff = slot.interrupted || (slot.look !== null && slot.look.hides !== hides && slot.file !== null &&
                                        slot.info === null && slot.refusal === null);
    if (file !== slot.file || cutOff) setSlot(slot, file);
  }

  // Every pick fires a `change`, even of a file of the same name: the input
  // is emptied as its chooser opens, and given back its file if the chooser
  // is cancelled.
  function holdInput(slot, file) {
    const held = new DataTransfer();
    if (file !== null) held.items.add(file);
    slot.input.files = held.files;
    return slot.input.files.length > 0 ? slot.input.files[0] : null;
  }

  function lock(locked) {
    for (const slot of slots) {
      slot.input.disabled = locked;
      for (const button of slot.area.querySelectorAll('button')) button.disabled = locked;
      slot.area.classList.toggle('locked', locked);
    }
  }

  // A note in a slot on what it did not take, said in the status line too.
  function noteInSlot(slot, note) {
    slot.dropNote = note;
    showSlot(slot);
    say(note);
  }

  // The slot that a file's name is for: e8.rom or n80.rom in any case, or
  // e8 or n80 with another extension (e8.zip), or none.
  function slotOfName(name) {
    const base = baseName(name);
    const stem = base.includes('.') ? base.slice(0, base.lastIndexOf('.')) : base;
    return slots.find((each) => each.name === base || each.key === stem) || null;
  }

  // Files picked or dropped together on `slot`: each goes to the slot of its
  // name, one to a slot; the slot they came to names those it could not
  // place, and its input keeps what the slot holds.
  function placeTogether(slot, files) {
    const places = files.map((file) => ({file, to: slotOfName(file.name)}));
    const placed = places.filter(({to}) => to !== null && places.filter((each) => each.to === to).length === 1);
    const left = files.filter((file) => !placed.some((each) => each.file === file));
    if (!placed.some(({to}) => to === slot)) holdInput(slot, slot.file);
    for (const {file, to} of placed) setSlot(to, holdInput(to, file));
    if (left.length > 0) {
      const names = left.map((file) => file.name);
      const listed = names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
      noteInSlot(slot, `Not placed: ${listed} ${left.length === 1 ? 'is' : 'are'} not named for one slot each ` +
                 '(e8.rom, n80.rom, or e8.zip, n80.zip). Drop or pick one file at a time on its slot.');
    }
  }

  const kWhileRunning = 'Not taken: the slots stay as they are while the patch runs.';

  // A drop of one file, and no folder, goes into the slot it was dropped
  // on, whatever its name; files dropped together go each to its own slot.
  function dropped(slot, transfer) {
    const files = transfer.files;
    const entry = transfer.items && transfer.items.length > 0 && transfer.items[0].webkitGetAsEntry ?
        transfer.items[0].webkitGetAsEntry() : null;
    let note = null;
    if (running) note = kWhileRunning;
    else if (files.length > 1) placeTogether(slot, [...files]);
    else if (entry && entry.isDirectory) note = `Not taken: ${files[0].name} is a folder. Drop one file.`;
    else if (files.length === 0) note = 'Not taken: nothing that was dropped is a file.';
    else setSlot(slot, holdInput(slot, files[0]));
    if (note !== null) noteInSlot(slot, note);
  }

  // A drop anywhere else is neither opened nor saved by the browser: the
  // page says where files go.
  function droppedBeside(event) {
    event.preventDefault();
    if (event.type === 'drop' && !(event.target instanceof Element && event.target.closest('.slot'))) {
      say('Not taken: drop a file on the e8.rom slot or the n80.rom slot.');
    }
  }

  // --- the result ---------------------------------------------------------
  function clearResult(why) {
    if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    download.removeAttribute('href');
    shareFile = null;
    shareButton.hidden = true;
    byId('patched').hidden = true;
    byId('offer').hidden = true;
    result.classList.remove('failed');
    byId('verdict').textContent = 'No patch yet';
    byId('source').textContent = why;
    byId('line').textContent = '';
    byId('read').textContent = '';
    say('');
  }

  // The status line, changed only when what it says changes.
  function say(text) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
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
    const {givenSize, patched, end, extensionBytes} = outcome;
    const length = end - kLoadOffset;
    const size = patched.size;

    const described = slots.map((slot) => {
      const file = source[slot.key];
      const entry = outcome.entries[slot.key];
      return `${entry ? `${entry} in ` : ''}${file.name} (${bytes(outcome.sizes[slot.key])})`;
    });
    byId('made-from').textContent = `Made from ${described[0]} as e8.rom and ${described[1]} as n80.rom.`;

    const summary = byId('summary');
    if (length === 0) {
      summary.replaceChildren(`Copied nothing: ${outcome.field === null ? 'e8.rom holds no length, which counts as 0' :
                                                 'the length in e8.rom is 0'}. Wrote the trailer at `,
                              range(kTrailerOffset, kAreaEnd - 1), '.');
    } else if (extensionBytes < length) {
      // e8.rom ends before the length that its header names: the rest is zero bytes.
      const zeros = length - extensionBytes;
      summary.replaceChildren(`Copied ${bytes(length)} (${hex(length)}) to `, range(kLoadOffset, end - 1),
                              ': ', ...(extensionBytes > 0 ? [`${bytes(extensionBytes)} from e8.rom at `,
                                                              range(kLoadOffset, kLoadOffset + extensionBytes - 1),
                                                              ', then '] : []),
                              `${bytes(zeros)} of zero fill at `, range(kLoadOffset + extensionBytes, end - 1),
                              ', as e8.rom ends there. Wrote the trailer at ', range(kTrailerOffset, kAreaEnd - 1),
                              end > kTrailerOffset ? ', over the last copied bytes.' : '.');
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
    offerShare(new File([patched.blob], 'n80.rom', {type: 'application/octet-stream'}));
    byId('patched').hidden = false;
    byId('offer').hidden = false;
  }

  // Beside the download, wherever the browser can share the file: a Home
  // Screen app on iOS cannot save a download, and elsewhere the share sheet
  // reaches what the download may not (another app, a message, a drive).
  // The download stays where it is, for where it works.
  function offerShare(file) {
    const canShare = typeof navigator.canShare === 'function' && typeof navigator.share === 'function' &&
                     navigator.canShare({files: [file]});
    shareFile = canShare ? file : null;
    shareButton.hidden = !canShare;
  }

  // The share sheet, opened at once on the press, which it needs. Cancelled,
  // it changes nothing; a share that fails says why, and the download stays.
  async function share() {
    const file = shareFile;
    if (file === null) return;
    try {
      await navigator.share({files: [file]});
    } catch (error) {
      if (error.name === 'AbortError') return;
      if (shareFile === file) say(`Not shared: ${error.message || error.name}. The download is still ready.`);
    }
  }

  // What the program read of e8.rom: the length in its bytes 5 and 6, or
  // that it is too short to hold one.
  function readText({field, extensionBytes}) {
    if (field === null) {
      return `e8.rom has ${bytes(extensionBytes)}: too short to hold a length in its bytes 5 and 6` +
             (extensionBytes > 0 ? ', which the program reads as 0.' : '.');
    }
    const named = field < 0 ? `-${hex(-field)} (${field.toLocaleString('en-US')})` : `${hex(field)} (${bytes(field)})`;
    return `e8.rom names the length ${named} in its bytes 5 and 6; the program takes 0 to 2000h (8,192 bytes).`;
  }

  function showOutcome(succeeded, sourceText, line, {read = '', status = `Not patched: ${line}`} = {}) {
    result.classList.toggle('failed', !succeeded);
    byId('verdict').textContent = succeeded ? 'Patched' : 'Not patched';
    byId('source').textContent = sourceText;
    byId('line').textContent = line;
    byId('read').textContent = read;
    say(succeeded ? 'Patched: the download is ready.' : status);
    result.dataset.runs = String(Number(result.dataset.runs) + 1);
    showInView(succeeded);
  }

  // An outcome is where the user looks next: the status, the verdict and
  // the download (or the program's line) scrolled into view, and the focus
  // on the verdict, which a screen reader reads out and from which Tab
  // reaches the download.
  function showInView(succeeded) {
    byId('verdict').focus({preventScroll: true});
    const last = succeeded ? byId('offer') : byId(byId('line').textContent ? 'line' : 'source');
    const kMargin = 8;
    const top = statusLine.getBoundingClientRect().top - kMargin;
    const bottom = last.getBoundingClientRect().bottom + kMargin;
    let by = 0;
    if (top < 0 || bottom - top > window.innerHeight) by = top;
    else if (bottom > window.innerHeight) by = bottom - window.innerHeight;
    if (by !== 0) {
      window.scrollBy({top: by, behavior: matchMedia('(prefers-reduced-motion: reduce)').matches ? 'auto' : 'smooth'});
    }
  }

  // A refused file's line stands in its slot alone: the result and the
  // status point there.
  function showRefused(refused) {
    const names = slotNames(refused);
    showOutcome(false, `The program did not run: ${names} ${refused.length > 1 ? 'say' : 'says'} why. Pick another ` +
                `file there.`, '', {status: `Not patched: see ${names}.`});
  }

  // A slot that asks holds its file back until its user answers.
  function showAsking(asking) {
    const names = slotNames(asking);
    showOutcome(false, `The program did not run: ${names} ${asking.length > 1 ? 'ask' : 'asks'} whether to patch ` +
                `${asking.length > 1 ? 'their files' : 'its file'}, which ${asking.length > 1 ? 'look' : 'looks'} like ` +
                'another kind of file. Answer there.', '', {status: `Not patched: answer the question in ${names}.`});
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
      const empty = slots.filter((slot) => slot.file === null);
      if (empty.length > 0) {
        showOutcome(false, 'The program did not run:', empty.length === 2 ? 'Both slots are empty: pick e8.rom ' +
                    'and n80.rom first.' : `The ${empty[0].name} slot is empty: pick ${empty[0].name} first.`);
        return;
      }
      const refused = slots.filter((slot) => slot.refusal !== null);
      if (refused.length > 0 && refused.every((slot) => slot.refusedFile)) {
        showRefused(refused);
        return;
      }
      if (refused.length > 0) {
        showOutcome(false, 'The program did not run:', refused.map((slot) => slot.refusal).join('\n'));
        return;
      }
      const asking = slots.filter(asks);
      if (asking.length > 0) {
        showAsking(asking);
        return;
      }
      const source = Object.fromEntries(slots.map((slot) => [slot.key, slot.file]));
      const picked = {};
      const transfer = [];
      const since = hides;
      for (const slot of slots) {
        say(`Reading ${slot.name}...`);
        const read = await unlessShownAgain(readPicked(slot.file), {ok: false});
        if (!read.ok && since !== hides) {
          showOutcome(false, 'The program did not run:', 'The files could not be read to the end as you left the ' +
                      'page: press Patch again.');
          return;
        }
        if (!read.ok) {
          showOutcome(false, 'The program did not run:', read.message);
          return;
        }
        picked[slot.key] = read.picked;
        transfer.push(read.picked.buffer);
      }
      const anyway = Object.fromEntries(slots.map((slot) => [slot.key, slot.anyway]));
      const outcome = await ask({kind: 'patch', picked, anyway}, transfer, say);
      if (!outcome.ok && outcome.looksLike) {
        // Picked and patched before the slot had looked into its file: it asks now.
        const slot = slots.find((each) => each.key === outcome.slot);
        if (slot.file === source[slot.key]) {
          slot.looksLike = outcome.looksLike;
          showSlot(slot);
        }
        showAsking([slot]);
        return;
      }
      if (!outcome.ok && outcome.slot) {
        // Refused before the slot had looked into its file: the slot says it now.
        const slot = slots.find((each) => each.key === outcome.slot);
        if (slot.file === source[slot.key]) {
          Object.assign(slot, {refusal: outcome.message, refusedFile: true});
          showSlot(slot);
        }
        showRefused([slot]);
        return;
      }
      if (!outcome.ok) {
        showOutcome(false, 'The program did not run:', outcome.message);
        return;
      }
      if (outcome.code === 0) showPatched(outcome, source);
      showOutcome(outcome.code === 0, 'The program printed:', outcome.line, {read: readText(outcome)});
    } finally {
      running = false;
      lock(false);
      // A drop refused while the run went on no longer is.
      for (const slot of slots.filter((each) => each.dropNote === kWhileRunning)) {
        slot.dropNote = null;
        showSlot(slot);
      }
      patchButton.removeAttribute('aria-busy');
      performance.measure('rompatch-patch', 'rompatch-patch');
    }
  }

  // The form is shown once this script runs; without it the page says that
  // it needs one.
  byId('patch-form').hidden = false;
  result.hidden = false;
  byId('source').textContent = nextStep();
  // The picture of a patch and the note on larger images open on a tap.
  if (narrow.matches) {
    for (const fold of document.querySelectorAll('details.fold')) fold.open = false;
  }
  // A slot's figures follow the width, as a phone turns.
  narrow.addEventListener('change', () => {
    for (const slot of slots) {
      slot.figuresOpen = null;
      showSlot(slot);
    }
  });
  for (const slot of slots) {
    showSlot(slot);
    // A tap anywhere on the card opens its chooser, as its label and input
    // do; Clear only clears, and a click that selects text (a checksum)
    // only selects.
    slot.area.addEventListener('click', (event) => {
      if (event.target.closest('input, label, button, summary')) return;
      const selection = window.getSelection();
      if (selection && !selection.isCollapsed && slot.area.contains(selection.anchorNode)) return;
      slot.input.click();
    });
    slot.input.addEventListener('change', () => takeInput(slot));
    slot.input.addEventListener('click', () => {
      slot.input.value = '';
    });
    slot.input.addEventListener('cancel', () => {
      if (slot.file !== null && slot.input.files.length === 0) slot.file = holdInput(slot, slot.file);
    });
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
  shareButton.addEventListener('click', share);
  for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, droppedBeside);
  window.addEventListener('pagehide', () => {
    shown = false;
    ++hides;
  });
  window.addEventListener('pageshow', () => {
    shown = true;
    for (const shownAgain of awaitingShow) shownAgain();
    slots.forEach(takeInput);
  });
})();
