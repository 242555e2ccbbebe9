// The result of a patch: the verdict, what the program printed and read,
// and, for a patched image, what was made from what, its drawings, its
// figures and the download.
import {offer, withdraw} from './download.js';
import {drawBar, parts} from './drawing.js';
import {byId, element} from './elements.js';
import {fillSums, hex, range, rangeText} from './figures.js';
import {say} from './status.js';
import {bytes} from './texts.js';
import {kAreaEnd, kLoadOffset, kTrailerOffset} from 'rompatch-build/web/image_layout.js';

const result = byId('result');

export function clearResult(why) {
  withdraw();
  byId('patched').hidden = true;
  byId('offer').hidden = true;
  result.classList.remove('failed');
  byId('verdict').textContent = 'No patch yet';
  byId('source').textContent = why;
  byId('line').textContent = '';
  byId('read').textContent = '';
  say('');
}

export function showPatched(outcome, source) {
  const {givenSize, patched, end, extensionBytes} = outcome;
  const length = end - kLoadOffset;
  const size = patched.size;

  const described = ['e8', 'n80'].map((key) => {
    const file = source[key];
    const entry = outcome.entries[key];
    return `${entry ? `${entry} in ` : ''}${file.name} (${bytes(outcome.sizes[key])})`;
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
  offer(patched.blob);
  byId('patched').hidden = false;
  byId('offer').hidden = false;
}

// What the program read of e8.rom: the length in its bytes 5 and 6, or
// that it is too short to hold one.
export function readText({field, extensionBytes}) {
  if (field === null) {
    return `e8.rom has ${bytes(extensionBytes)}: too short to hold a length in its bytes 5 and 6` +
           (extensionBytes > 0 ? ', which the program reads as 0.' : '.');
  }
  const named = field < 0 ? `-${hex(-field)} (${field.toLocaleString('en-US')})` : `${hex(field)} (${bytes(field)})`;
  return `e8.rom names the length ${named} in its bytes 5 and 6; the program takes 0 to 2000h (8,192 bytes).`;
}

export function showOutcome(succeeded, sourceText, line, {read = '', status = `Not patched: ${line}`} = {}) {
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
  const top = byId('status').getBoundingClientRect().top - kMargin;
  const bottom = last.getBoundingClientRect().bottom + kMargin;
  let by = 0;
  if (top < 0 || bottom - top > window.innerHeight) by = top;
  else if (bottom > window.innerHeight) by = bottom - window.innerHeight;
  if (by !== 0) {
    window.scrollBy({top: by, behavior: matchMedia('(prefers-reduced-motion: reduce)').matches ? 'auto' : 'smooth'});
  }
}

