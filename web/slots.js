// The two slots, one for each file that the program opens: what each holds,
// what the Worker found in it, and what it shows and asks; and the next step
// that the result shows while it holds none.
import {byId, element, narrow} from './elements.js';
import {fillSums} from './figures.js';
import {hides, shown} from './page_shown.js';
import {readPicked} from './reading.js';
import {clearResult} from './result.js';
import {say} from './status.js';
import {bytes} from './texts.js';
import {ask} from './worker_client.js';
import {kImageSize as kExtensionSize} from 'rompatch-build/web/image_layout.js';

export const slots = ['e8', 'n80'].map((key) => ({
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
const result = byId('result');
// A file's name without its folders, in lower case, as the program's names are matched.
export const baseName = (name) => name.slice(name.lastIndexOf('/') + 1).toLowerCase();

// Whether the program runs: the slots then take no file, and their
// controls are off.
export let running = false;
export function setRunning(yes) {
  running = yes;
  for (const slot of slots) {
    slot.input.disabled = yes;
    for (const button of slot.area.querySelectorAll('button')) button.disabled = yes;
    slot.area.classList.toggle('locked', yes);
  }
}

export function showSlot(slot) {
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
export const asks = (slot) => slot.looksLike !== null && !slot.anyway && slot.refusal === null;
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

export const slotNames = (list) => list.map((slot) => `the ${slot.name} slot`).join(' and ');

// The next step that works, for the result while it holds no result.
export function nextStep() {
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
export async function setSlot(slot, file) {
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

