// What the page shows of a file that it refuses: the line in its slot
// alone, the result and the status pointing there, and nothing offered.
'use strict';

const assert = require('node:assert/strict');

const {shownSlot} = require('../../browsers/page_driver');

async function assertRefusedInSlot(page, shown, slot, line) {
  assert.deepEqual((await shownSlot(page, slot)).refused, [line]);
  assert.equal(shown.verdict, 'Not patched');
  assert.equal(shown.line, '', 'the refusal is not said again in the result');
  assert.equal(shown.offered, false);
  const pointers = await page.evaluate(() => ['source', 'status'].map((id) => document.getElementById(id).textContent));
  assert.deepEqual(pointers, [`The program did not run: the ${slot}.rom slot says why. Pick another file there.`,
                              `Not patched: see the ${slot}.rom slot.`]);
}

module.exports = {assertRefusedInSlot};
