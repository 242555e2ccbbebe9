// The drawings of a patch: the whole image, and the area from 6000h to its
// end, each as bars of what its bytes came from.
import {element} from './elements.js';
import {rangeText} from './figures.js';
import {kAreaEnd, kLoadOffset, kTrailerOffset} from 'rompatch-build/web/image_layout.js';

// Parts of the area 6000h-7FFFh, or of the whole image, as [first, end, kind].
export function parts(length, givenSize, size) {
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

export function drawBar(bar, list, from, to, {extra = [], note = ''} = {}) {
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
