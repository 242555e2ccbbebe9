// The page in a real browser with its default settings: the engine that
// ROMPATCH_ENGINE names (chromium, firefox or webkit), the page opened as
// ROMPATCH_ORIGIN says (disk, http, or http-name: no secure origin). Each case
// patches through the page and is compared with a native build of the tool
// run on the same two files in a scratch folder: the line shown, and the
// bytes downloaded.
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch [ROMPATCH_ENGINE=firefox] \
//   [ROMPATCH_ORIGIN=http] node tests/page/page_test.js
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');

const {crc32Hex, zip} = require('./archives');
const {extension, target} = require('./images');
const {largestImage, tooLarge} = require('./largest_image');
const {linuxPackages} = require('./linux_targets');
const {assertRefusedInSlot} = require('./refused_in_slot');
const {endOffset, runNative} = require('./native_tool');
const {pageSuite, withPage} = require('./fixture');
const {dropOnSlot, patchOnPage, serveFolder, settled, shownSlot} = require('../../browsers/page_driver');

const {hostTool, onDisk, scratch, site, sparseFile, suite} = pageSuite('rompatch-page-', __filename);
const screenshots = process.env.ROMPATCH_SCREENSHOTS || path.join(scratch, 'screenshots');
fs.mkdirSync(screenshots, {recursive: true});

// The two files as a user picks them: under names of their own, or as a
// file that `pack` makes of the bytes (a zip archive, say).
let picks = 0;
function pickable(bytes, kind, pack = null) {
  if (bytes === null) return null;
  return onDisk(pack ? pack.make(bytes) : bytes, `picked-${++picks}.${pack ? pack.kind : kind}`);
}

// Figures as the page shows them, computed here.
function figures(bytes) {
  return {
    size: `${bytes.length.toLocaleString('en-US')} bytes`,
    crc32: crc32Hex(bytes),
    sha1: crypto.createHash('sha1').update(bytes).digest('hex'),
  };
}

// An extension image of `size` bytes (sparse past its first 2000h) that the
// page takes without holding it.
const hugeExtension = (size, field) => sparseFile(`huge-${size}.rom`, extension(0x2000, field), size);

const kHugeExtension = 300 * 1024 * 1024;

// The first `count` bytes of a file, read alone.
function firstBytes(file, count) {
  const bytes = Buffer.alloc(count);
  const fd = fs.openSync(file, 'r');
  try {
    return bytes.subarray(0, fs.readSync(fd, bytes, 0, count, 0));
  } finally {
    fs.closeSync(fd);
  }
}
const asArchive = (entries) => ({kind: 'zip', make: (bytes) => zip(entries(bytes))});
const kReadme = {name: 'readme.txt', bytes: Buffer.from('a text beside the image\n')};

// The summary of a patch that ends at `end`: by default the area copied to;
// a row whose summary says more carries its own.
const hexEnd = (end) => (end - 1).toString(16).toUpperCase().padStart(4, '0');
const copiedTo = (end) => (end === 0x6000 ? /^Copied nothing/ : new RegExp(`to 6000h\u2013${hexEnd(end)}h,`));
// The bytes of an e8.rom of `given` bytes, then zero fill up to `end`.
const zeroFilled = (given) => (end) =>
  new RegExp(`to 6000h\u2013${hexEnd(end)}h: ${given} bytes from e8.rom at 6000h\u2013` +
             `${(0x6000 + given - 1).toString(16).toUpperCase()}h, then ` +
             `${(end - 0x6000 - given).toLocaleString('en-US')} bytes of zero fill at `);

const kRom = target(0x8000);
const kCases = [
  {name: 'length 0 from a 3-byte file', e8: extension(3, 0), n80: kRom, patched: true},
  {name: 'length 0123h', e8: extension(0x2000, 0x0123), n80: kRom, patched: true},
  {name: 'a full 2000h image', e8: extension(0x2000, 0x2000), n80: kRom, patched: true},
  {name: 'a target shorter than 6000h', e8: extension(0x2000, 0x0123), n80: target(0x100), patched: true,
   screenshot: 'success'},
  {name: 'a target of 64 MiB', e8: extension(0x2000, 0x2000), n80: target(64 * 1024 * 1024), patched: true},
  {name: 'an empty e8.rom', e8: Buffer.alloc(0), n80: kRom, patched: false},
  {name: 'an invalid length', e8: extension(0x2000, 0x2001), n80: kRom, patched: false, screenshot: 'failure'},
  {name: 'an empty extension slot', e8: null, n80: kRom, patched: false,
   refusal: 'The e8.rom slot is empty: pick e8.rom first.'},
  {name: 'an empty ROM image slot', e8: extension(0x2000, 0x0123), n80: null, patched: false,
   refusal: 'The n80.rom slot is empty: pick n80.rom first.'},
  {name: 'a plain image whose first bytes are those of a zip, 50 4B 03 04', e8: extension(0x2000, 0x0123),
   n80: Buffer.concat([Buffer.from([0x50, 0x4B, 0x03, 0x04]), target(0x8000).subarray(4)]), patched: true},
  {name: 'a plain e8.rom whose first bytes are those of a zip, 50 4B 03 04',
   e8: Buffer.concat([Buffer.from([0x50, 0x4B, 0x03, 0x04]), extension(0x2000, 0x0123).subarray(4)]), n80: kRom,
   patched: true},
  {name: 'an e8.rom of 100 bytes whose length is 1000h: the rest is zero fill', e8: extension(100, 0x1000), n80: kRom,
   patched: true, summary: zeroFilled(100)},
  {name: 'length 0123h again, after failures', e8: extension(0x2000, 0x0123), n80: target(0x9000), patched: true},
  {name: 'n80.rom as N80.ROM in a folder of a zip, beside a text', e8: extension(0x2000, 0x0123), n80: kRom,
   packN80: asArchive((bytes) => [kReadme, {name: 'roms/N80.ROM', bytes}]), patched: true},
  {name: 'e8.rom as the only file of a zip, stored, under another name', e8: extension(0x1000, 0x1000), n80: kRom,
   packE8: asArchive((bytes) => [{name: 'extension.bin', bytes, method: 0}]), patched: true},
  {name: 'e8.rom in a zip of 2 MiB, of which the program reads 2000h', e8: extension(2 * 1024 * 1024, 0x2000), n80: kRom,
   packE8: asArchive((bytes) => [{name: 'E8.rom', bytes}, kReadme]), patched: true},
  // Larger than the page reads of a file at once and than a part of its download, and no multiple of either.
  {name: 'an n80.rom of 9 MiB and 3 bytes', e8: extension(0x2000, 0x2000), n80: target(9 * 1024 * 1024 + 3),
   patched: true},
  {name: 'an e8.rom of 300 MiB, of which the program reads 2000h', e8: 'huge', n80: kRom, patched: true},
  {name: 'an empty e8.rom in a zip', e8: Buffer.alloc(0), n80: kRom, packE8: asArchive((bytes) => [{name: 'e8.rom', bytes}]),
   patched: false},
];
// The row of kCases named `name`.
function caseNamed(name) {
  const found = kCases.find((c) => c.name === name);
  if (!found) throw new Error(`no case named ${name}`);
  return found;
}

// One case through the page, checked against the native tool: the line, the
// figures beside each slot and the patched image, and the download's bytes.
// With a slot left empty the program does not run: the page says which.
async function checkCase(opened, c) {
  const huge = c.e8 === 'huge' ? hugeExtension(kHugeExtension, 0x2000) : null;
  // Of e8.rom the tool reads the first 2000h bytes, so those alone stand in
  // for the huge file.
  const native = runNative(hostTool, scratch, {'e8.rom': huge ? firstBytes(huge, 0x2000) : c.e8, 'n80.rom': c.n80});
  assert.equal(native.status, c.patched ? 0 : 1, `the native tool: ${native.line}`);
  const shown = await patchOnPage(opened, {e8: huge || pickable(c.e8, 'bin', c.packE8),
                                           n80: pickable(c.n80, 'img', c.packN80)});

  assert.equal(shown.line, c.refusal || native.line);
  assert.equal(shown.failed, !c.patched);
  assert.equal(shown.offered, c.patched, 'a download is offered on success alone');
  for (const [slot, bytes] of [['e8', c.e8], ['n80', c.n80]]) {
    if (bytes === null) continue;
    const {figures: given} = await shownSlot(opened.page, slot);
    if (bytes === 'huge') {
      assert.equal(given, null, 'no checksums of a file too large to hold');
    } else {
      assert.deepEqual(given, figures(bytes), `the figures of ${slot}`);
    }
  }
  if (!c.patched) return;
  assert.match(shown.summary, (c.summary || copiedTo)(endOffset(native.line)));
  const download = await opened.download(() => opened.page.click('#download'));
  assert.equal(download.name, 'n80.rom');
  assert.ok(download.bytes.equals(native.n80), 'the download holds the bytes that the native tool wrote');
  assert.deepEqual(shown.figures, figures(download.bytes), 'the patched figures are those of the download');
}

test('every case as the native tool has it, one page load', (t) => withPage(suite, {}, async (opened) => {
  await opened.page.evaluate(() => {
    window.loadedOnce = true;
  });
  // At a host name over plain http the page is no secure origin, and has no
  // Web Crypto: its figures come from its own SHA-1.
  const secure = await opened.page.evaluate(() => window.isSecureContext);
  assert.equal(secure, suite.origin !== 'http-name', `a secure context: ${secure}`);
  for (const c of kCases) {
    await t.test(c.name, async () => {
      await checkCase(opened, c);
      if (c.screenshot) {
        await opened.page.screenshot({path: path.join(screenshots, `page-${c.screenshot}.png`), fullPage: true});
      }
    });
  }
  assert.equal(await opened.page.evaluate(() => window.loadedOnce), true, 'the page was not reloaded');
  await opened.assertStayedLocal();
}));

test('an n80.rom too large for the page is refused with its exact size, and the page goes on',
     () => withPage(suite, {}, async (opened) => {
  const largest = await largestImage(opened.page);
  const huge = sparseFile('huge.img', Buffer.alloc(0), largest + 1);
  const shown = await patchOnPage(opened, {e8: pickable(extension(0x2000, 0x0123), 'bin'), n80: huge});
  const refusal = tooLarge('huge.img', largest + 1, largest);

  await assertRefusedInSlot(opened.page, shown, 'n80', refusal);
  assert.equal(shown.failed, true);
  // Where to get the console tool: the packages of this release.
  const larger = await opened.page.$eval('#larger', (section) => section.textContent.replace(/\s+/g, ' '));
  const version = await opened.page.$eval('html', (html) => html.dataset.version);
  assert.match(version, /^\d+\.\d+\.\d+$/);
  for (const name of [...linuxPackages(version), `rompatch-${version}-windows-x86_64.zip`,
                      `rompatch-${version}-node.tgz`]) {
    assert.ok(larger.includes(name), `"Larger images" names ${name}`);
  }
  await checkCase(opened, caseNamed('length 0123h'));
  await opened.assertStayedLocal();
}));

test('served over http from 127.0.0.1', async () => {
  const server = await serveFolder(site);
  try {
    await withPage(suite, {where: server.url}, async (opened) => {
      await checkCase(opened, caseNamed('a full 2000h image'));
      await checkCase(opened, caseNamed('an empty extension slot'));
      await opened.assertStayedLocal();
    });
  } finally {
    await server.close();
  }
});

test('files dropped on the slots, whatever their names', () => withPage(suite, {}, async (opened) => {
  const c = caseNamed('length 0123h');
  const native = runNative(hostTool, scratch, {'e8.rom': c.e8, 'n80.rom': c.n80});
  // Each the other way round, to show that the slot decides the name.
  const folder = fs.mkdtempSync(path.join(scratch, 'dropped-'));
  fs.writeFileSync(path.join(folder, 'n80.rom'), c.e8);
  fs.writeFileSync(path.join(folder, 'e8.rom'), c.n80);
  await dropOnSlot(opened.page, 'e8', [path.join(folder, 'n80.rom')]);
  await dropOnSlot(opened.page, 'n80', [path.join(folder, 'e8.rom')]);
  const shown = await patchOnPage(opened);

  assert.equal(shown.line, native.line);
  assert.equal(shown.madeFrom, `Made from n80.rom (${c.e8.length.toLocaleString('en-US')} bytes) as e8.rom and ` +
                               `e8.rom (${c.n80.length.toLocaleString('en-US')} bytes) as n80.rom.`);
  const download = await opened.download(() => opened.page.click('#download'));
  assert.ok(download.bytes.equals(native.n80));
  await opened.assertStayedLocal();
}));

test('with the keyboard alone, at phone width', (t) => withPage(suite, {width: 360}, async (opened) => {
  const {page} = opened;
  if (!opened.engine.can('fileChooser')) {
    t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.fileChooser}, so the focused input takes ` +
                 'each file ' +
                 'from the driver, where Space would open the chooser');
  }
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return {id: element.id, label: element.labels && element.labels.length > 0 ? element.labels[0].textContent : ''};
  });
  // The interface's chooser makes a round trip first, for the browser
  // intercepts it only once it has taken the request to: without, a press
  // can open it unseen (4 to 7 in 100 here).
  const choose = async (file) => {
    if (!opened.engine.can('fileChooser')) {
      const id = await page.evaluate(() => document.activeElement.id);
      await (await page.$(`#${id}`)).uploadFile(file);
      return;
    }
    await opened.engine.chooseFiles(page, () => page.keyboard.press('Space'), [file]);
  };
  const c = caseNamed('length 0123h');
  const native = runNative(hostTool, scratch, {'e8.rom': c.e8, 'n80.rom': c.n80});

  // Past a slot's Clear button and, on a phone's width, the line that its
  // figures fold into.
  const pastSlot = async (slot) => {
    await settled(page);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), `Clear ${slot}.rom`);
    await page.keyboard.press('Tab');
    if (await page.evaluate((id) => document.activeElement.matches(`#${id}-slot summary`), slot)) {
      await page.keyboard.press('Tab');
    }
  };
  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), {id: 'e8', label: 'Extension image (e8.rom)'});
  await choose(pickable(c.e8, 'bin'));
  await pastSlot('e8');
  assert.deepEqual(await focused(), {id: 'n80', label: 'ROM image (n80.rom)'});
  await choose(pickable(c.n80, 'img'));
  await pastSlot('n80');
  assert.equal((await focused()).id, 'patch');
  const shown = await patchOnPage(opened, {press: 'Enter'});
  assert.equal(shown.line, native.line);
  // The download link comes next, and the page fits the phone's width.
  await page.keyboard.press('Tab');
  assert.equal((await focused()).id, 'download');
  const download = await opened.download(() => page.keyboard.press('Enter'));
  assert.ok(download.bytes.equals(native.n80));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
            'nothing sticks out at the side');
  await opened.assertStayedLocal();
}));
