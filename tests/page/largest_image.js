// The largest n80.rom that the page holds, as its build wrote it into the
// page from the one figure in cmake/web/web.cmake, and the line that the page
// refuses a larger one with.
'use strict';

async function largestImage(page) {
  const largest = await page.$eval('html', (html) => Number(html.dataset.largestImage));
  if (!Number.isSafeInteger(largest) || largest < 0x8000) throw new Error(`the page holds at most ${largest} bytes`);
  return largest;
}

// The page's words, written here again on purpose: the oracle of its tests.
// `by` says where the size comes from, where it is not the file's own.
const tooLarge = (what, size, largest, by = '') =>
  `${what} has ${size.toLocaleString('en-US')} bytes${by}, and n80.rom may have at most ` +
  `${largest.toLocaleString('en-US')} bytes in this page: use the console tool (see "Larger images" below).`;

// An archive's entry, in either slot, by the size its directory gives.
const kByDirectory = ' by the archive\'s directory';
const entryTooLarge = (slot, what, size, largest) => (slot === 'n80' ? tooLarge(what, size, largest, kByDirectory) :
  `${what} has ${size.toLocaleString('en-US')} bytes${kByDirectory}, and an entry may have at most ` +
  `${largest.toLocaleString('en-US')} bytes in this page: unpack it first and pick the file itself.`);

module.exports = {entryTooLarge, largestImage, tooLarge};
