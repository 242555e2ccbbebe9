// How the page writes its numbers: addresses in hex, ranges of bytes, and a
// file's figures.
import {element} from './elements.js';
import {kLargestImage} from './largest_image.js';
import {bytes} from './texts.js';

export const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0') + 'h';

// A range of bytes, first and last (one address for one byte), kept on one line.
export const rangeText = (first, last) => (first === last ? hex(first) : `${hex(first)}\u2013${hex(last)}`);
export const range = (first, last) => element('span', {className: 'range', text: rangeText(first, last)});

// A file's size and checksums, as the rows of `list`.
export function fillSums(list, {size, sums}) {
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
