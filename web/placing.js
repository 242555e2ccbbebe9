// Where picked and dropped files go: into the slot they came to, or, given
// together, each into the slot of its name.
import {hides} from './page_shown.js';
import {baseName, running, setSlot, showSlot, slots} from './slots.js';
import {say} from './status.js';

// A slot takes what its input holds, where the browser filled or emptied
// the input without a `change`: files restored on reload, a page back
// from the back/forward cache. What the user sees chosen is what is patched.
// A look that was still going on as the page was left, or that the
// browser cut off then, is begun again.
export function takeInput(slot) {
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
export function holdInput(slot, file) {
  const held = new DataTransfer();
  if (file !== null) held.items.add(file);
  slot.input.files = held.files;
  return slot.input.files.length > 0 ? slot.input.files[0] : null;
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

export const kWhileRunning = 'Not taken: the slots stay as they are while the patch runs.';

// A drop of one file, and no folder, goes into the slot it was dropped
// on, whatever its name; files dropped together go each to its own slot.
export function dropped(slot, transfer) {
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
export function droppedBeside(event) {
  event.preventDefault();
  if (event.type === 'drop' && !(event.target instanceof Element && event.target.closest('.slot'))) {
    say('Not taken: drop a file on the e8.rom slot or the n80.rom slot.');
  }
}
