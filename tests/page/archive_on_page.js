// The one runner of the archive table (archive_cases.js) on the page: each
// row's archive picked into its slot beside a plain image, and what the page
// makes of it compared with what Python's zipfile and Info-ZIP's unzip
// extract from the same bytes, the patch with the native tool's on those
// bytes, and a refusal with the row's line.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');

const {kRom, kShort, oracleOf} = require('./archive_cases');
const {assertRefusedInSlot} = require('./refused_in_slot');
const {runNative} = require('./native_tool');
const {nextResult, patchOnPage, pick, resultsSoFar, shownResult, shownSlot} = require('../../browsers/page_driver');

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

// Runs row `c` on the opened page, whose largest n80.rom is `largest`.
// `onDisk` writes a picked file (fixture.js), `hostTool` is the native
// tool, `scratch` a folder for its runs.
async function archiveCaseOnPage({opened, largest, c, onDisk, hostTool, scratch}) {
  const {page} = opened;
  const {archive, held, refused, extracted} = oracleOf(c, largest);
  const other = c.slot === 'e8' ? 'n80' : 'e8';
  const plain = other === 'e8' ? kShort : kRom;
  let shown;
  if (c.atOnce) {
    // Patch pressed before the page has looked into the archive.
    await pick(page, other, onDisk(plain));
    await shownSlot(page, other);
    const runs = await resultsSoFar(page);
    await pick(page, c.slot, onDisk(archive, held));
    // Clicked as a user clicks, while the slot's lines still change:
    // Patch must hold still under the pointer.
    await page.click('#patch');
    await nextResult(page, runs);
    shown = await shownResult(page);
  } else {
    shown = await patchOnPage(opened, {[c.slot]: onDisk(archive, held), [other]: onDisk(plain)});
  }
  if (shown.offered) {
    assert.ok(!refused, `the page used ${c.entry} of an archive that it must refuse: ${refused}`);
    assert.ok(extracted.ok, 'the page used an entry that zipfile refuses');
    const slot = await shownSlot(page, c.slot);
    assert.equal(slot.figures.sha1, sha1(extracted.bytes), 'the slot sums the entry, not the archive');
    if (c.slotLine) assert.ok(slot.lines[0].startsWith(c.slotLine), slot.lines[0]);
    const native = runNative(hostTool, scratch, {[`${c.slot}.rom`]: extracted.bytes, [`${other}.rom`]: plain});
    assert.equal(shown.line, native.line);
    const download = await opened.download(() => page.click('#download'));
    assert.ok(download.bytes.equals(native.n80), 'the page used the bytes that zipfile extracts');
  } else {
    await assertRefusedInSlot(page, shown, c.slot, refused || `the page refused what zipfile extracts: ` +
                              extracted.error);
  }
}

module.exports = {archiveCaseOnPage};
