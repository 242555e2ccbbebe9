// The form around the rompatch program. The program runs in a Worker (see
// worker_client.js), on a folder in memory that holds the two picked files
// under the names the program opens. The form keeps the slots, the status
// and the result; a result is shown only beside the files it was made from.
// No byte leaves the page.
import {share} from './download.js';
import {byId, narrow} from './elements.js';
// Over http(s), the page installs itself for offline use; see offline.js.
import './offline.js';
import {hides, unlessShownAgain} from './page_shown.js';
import {dropped, droppedBeside, holdInput, kWhileRunning, takeInput} from './placing.js';
import {readPicked} from './reading.js';
import {clearResult, readText, showOutcome, showPatched} from './result.js';
import {asks, nextStep, running, setRunning, setSlot, showSlot, slotNames, slots} from './slots.js';
import {say} from './status.js';
import {ask} from './worker_client.js';

const patchButton = byId('patch');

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
  setRunning(true);
  clearResult('The patch runs.');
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
    setRunning(false);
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
byId('result').hidden = false;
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
byId('share').addEventListener('click', share);
for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, droppedBeside);
window.addEventListener('pageshow', () => slots.forEach(takeInput));
