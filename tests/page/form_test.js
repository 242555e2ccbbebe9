// The page's form as a careful user meets it, in the engine and from the
// origin that ROMPATCH_ENGINE and ROMPATCH_ORIGIN name (see page_test.js): a result
// never outlives the files it was made from, the slots hold still while the
// program runs in its Worker and show what the inputs hold (after a reload,
// Back, or a file picked again), archives and drops are refused once with a
// line that says why, a file that may be in the wrong slot is asked about,
// each state names the next step, and the picture of the patch, its notation
// and its layout hold in every size, scheme and text size, as axe-core
// finds in light and dark. Downloads and lines are compared with a
// native build of the tool run on the same files, and archives with what
// Python's zipfile extracts from them.
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch node tests/page/form_test.js
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {test} = require('node:test');

const {kArchiveCases} = require('./archive_cases');
const {archiveCaseOnPage} = require('./archive_on_page');
const {axeViolations} = require('./axe');
const {crc32Hex, nextResult, pageSuite, resultsSoFar, settled, withPage, zip} = require('./fixture');
const {extension, target} = require('./images');
const {otherKinds} = require('./other_kinds');
const {largestImage} = require('./largest_image');
const {assertRefusedInSlot} = require('./refused_in_slot');
const {endOffset, runNative} = require('./native_tool');
const {canShareFiles} = require('./share_stub');
const {withWorker, workerInPage} = require('./worker_in_page');
const {DriverCannot, dropOn, dropOnSlot, emulateMedia, launchBrowser, openPage, patchOnPage, pick, serveFolder,
       shownResult, shownSlot} = require('../../browsers/page_driver');

const {hostTool, onDisk, scratch, site, suite} = pageSuite('rompatch-form-', __filename);
const kMiB = 1024 * 1024;

const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0') + 'h';
const kFull = extension(0x2000, 0x2000);
const kShort = extension(0x2000, 0x0123);
const kRom = target(0x8000);
// An n80.rom that begins as a 7z archive does.
const k7zRom = otherKinds(kRom).find(({kind}) => kind === '7z').file;

test('a change to a slot, or pressing Patch, takes the last result and its download away at once',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  // What a change leaves at once: no result, no download, no status line.
  const takenAway = async () => {
    const now = await shownResult(page);
    assert.equal(now.offered, false, 'no download of the old result');
    assert.equal(now.verdict, 'No patch yet');
    assert.equal(now.line, '');
    assert.equal(await page.$eval('#status', (status) => status.textContent), '', 'the status line went with it');
  };
  const changes = [
    {name: 'another n80.rom picked', change: async () => pick(page, 'n80', onDisk(target(0x9000)))},
    {name: 'another n80.rom dropped', change: () => dropOnSlot(page, 'n80', [onDisk(target(0x9000))])},
    {name: 'another e8.rom picked', change: async () => pick(page, 'e8', onDisk(kShort))},
    {name: 'e8.rom cleared', change: () => page.click('[aria-label="Clear e8.rom"]')},
    {name: 'n80.rom cleared', change: () => page.click('[aria-label="Clear n80.rom"]')},
    // Looked at in the same task as the press, before the Worker can answer;
    // then the new result comes.
    {name: 'Patch pressed again', change: () => page.evaluate(() => {
      document.getElementById('patch').click();
      window.afterPress = document.getElementById('download').hasAttribute('href');
    }),
     leaves: async () => {
       assert.equal(await page.evaluate(() => window.afterPress), false, 'the old download went with the press');
       await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Patched'));
     }},
  ];
  for (const c of changes) {
    await t.test(c.name, async () => {
      const shown = await patchOnPage(opened, {e8: onDisk(kFull), n80: onDisk(kRom)});
      assert.equal(shown.offered, true);
      await c.change();
      await (c.leaves || takenAway)();
    });
  }
  // A failure's status line goes the same way.
  const failed = await patchOnPage(opened, {e8: onDisk(extension(0x2000, 0x2001)), n80: onDisk(kRom)});
  assert.equal(failed.verdict, 'Not patched');
  assert.equal(await page.$eval('#status', (status) => status.textContent), 'Not patched: Invalid length in e8.rom');
  await pick(page, 'e8', onDisk(kShort));
  assert.equal(await page.$eval('#status', (status) => status.textContent), '');
  await opened.assertStayedLocal();
}));

test('the slots hold still while a patch runs, and the result names the files it was made from',
     () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const n80 = onDisk(target(0x9000), 'big.img');
  await pick(page, 'e8', onDisk(kShort, 'ext.bin'));
  await pick(page, 'n80', n80);
  await shownSlot(page, 'n80');
  const runs = await resultsSoFar(page);
  // In the task of the press: every slot control is locked, and a file
  // dropped on a slot is not taken.
  const during = await page.evaluate(() => {
    document.getElementById('patch').click();
    const dropped = new DataTransfer();
    dropped.items.add(new File([new Uint8Array(0x8000)], 'other.rom'));
    document.getElementById('n80-slot').dispatchEvent(
        new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
    return {
      locked: [...document.querySelectorAll('.slot input, .slot button')].map((control) => control.disabled),
      note: document.querySelector('#n80-picked .refused').textContent,
      busy: document.getElementById('patch').getAttribute('aria-busy'),
    };
  });
  assert.deepEqual(during.locked, [true, true, true, true]);
  assert.equal(during.note, 'Not taken: the slots stay as they are while the patch runs.');
  assert.equal(during.busy, 'true');
  await nextResult(page, runs, {timeout: 120000});
  const shown = await shownResult(page);
  assert.equal(shown.verdict, 'Patched');
  assert.equal(shown.madeFrom, 'Made from ext.bin (8,192 bytes) as e8.rom and big.img (36,864 bytes) as n80.rom.');
  assert.ok((await shownSlot(page, 'n80')).lines[0].startsWith('big.img is given to the program as n80.rom.'));
  assert.deepEqual(await page.$$eval('.slot input, .slot button', (all) => all.map((control) => control.disabled)),
                   [false, false, false, false]);
  await opened.assertStayedLocal();
}));

test('the program runs in a Worker, and a status region present from the start announces each step',
     () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const status = await page.$eval('#status', (region) => ({role: region.getAttribute('role'), shown: !region.hidden,
                                                            inPage: typeof window.createRompatch}));
  assert.deepEqual(status, {role: 'status', shown: true, inPage: 'undefined'});
  await page.evaluate(() => {
    window.said = [];
    new MutationObserver(() => window.said.push(document.getElementById('status').textContent))
        .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
  });
  await patchOnPage(opened, {e8: onDisk(kFull), n80: onDisk(kRom)});
  assert.deepEqual(await page.evaluate(() => window.said),
                   ['Reading e8.rom...', 'Reading n80.rom...', 'Patching...', 'Preparing the download...',
                    'Patched: the download is ready.']);
  await page.evaluate(() => {
    window.said = [];
  });
  // Cleared, the slot takes the status line's last word with the result;
  // Patch then says which slot is empty, and nothing runs.
  await patchOnPage(opened, {e8: null});
  assert.deepEqual(await page.evaluate(() => window.said),
                   ['', 'Not patched: The e8.rom slot is empty: pick e8.rom first.']);
  await opened.assertStayedLocal();
}));

test('a picked file that changed on disk, or went, is named, and nothing runs',
     (t) => withPage(suite, {}, async (opened) => {
  const cases = [
    {name: 'saved over', act: (file) => {
      fs.writeFileSync(file, target(0x8000).reverse());
      const later = new Date(Date.now() + 60000);
      fs.utimesSync(file, later, later);
    }, line: 'n80.rom changed on disk after you picked it: pick it again.'},
    {name: 'deleted', act: (file) => fs.unlinkSync(file),
     line: 'n80.rom is gone from disk since you picked it: pick it again.'},
  ];
  for (const c of cases) {
    await t.test(c.name, async (sub) => {
      const n80 = onDisk(kRom, 'n80.rom');
      await pick(opened.page, 'n80', n80);
      await shownSlot(opened.page, 'n80');
      c.act(n80);
      const shown = await patchOnPage(opened, {e8: onDisk(kFull)});
      if (!shown.offered) {
        if (opened.engine.can('goneFromChanged')) assert.equal(shown.line, c.line);
        // What the page can say is what the engine tells it: the file went, or changed.
        const either = 'n80.rom changed on disk, or went, after you picked it: pick it again.';
        assert.ok(cases.some((each) => each.line === shown.line) || shown.line === either, shown.line);
        if (shown.line !== c.line) sub.diagnostic(`${opened.engine} says of a file ${c.name}: ${shown.line}`);
        return;
      }
      // Some engines give a page no word of it: the file is read as the
      // engine holds it, which must then be the bytes picked or those now there.
      const now = fs.existsSync(n80) ? fs.readFileSync(n80) : null;
      const download = await opened.download(() => opened.page.click('#download'));
      const fromPicked = runNative(hostTool, scratch, {'e8.rom': kFull, 'n80.rom': kRom}).n80;
      const fromNow = now && runNative(hostTool, scratch, {'e8.rom': kFull, 'n80.rom': now}).n80;
      const which = download.bytes.equals(fromPicked) ? 'the bytes as picked' :
          fromNow && download.bytes.equals(fromNow) ? 'the bytes now on disk' : null;
      assert.ok(which, `${opened.engine} patched bytes that were never in the file: ${shown.line}`);
      sub.diagnostic(`${opened.engine} tells the page nothing of a file ${c.name} after it was picked: it patched ` +
                     `${which}`);
    });
  }
  await opened.assertStayedLocal();
}));

// A large file is read a few slices at a time: a slice that cannot be read
// ends the run, and once the page has heard of it no read of the file starts.
test('a slice of a large n80.rom that cannot be read ends the run, and no read starts after it',
     () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  await pick(page, 'e8', onDisk(kFull));
  await pick(page, 'n80', onDisk(target(16 * kMiB), 'n80.rom'));
  await settled(page);
  // From here, e8.rom's read is the first and the third fails as a file
  // saved over does; a read counts as after it once a task has passed.
  await page.evaluate(() => {
    const read = Blob.prototype.arrayBuffer;
    let reads = 0;
    let heard = false;
    window.readsAfter = 0;
    Blob.prototype.arrayBuffer = function counted() {
      reads += 1;
      if (heard) window.readsAfter += 1;
      if (reads !== 3) return read.call(this);
      setTimeout(() => {
        heard = true;
      }, 0);
      return Promise.reject(new DOMException('The file changed.', 'NotReadableError'));
    };
  });
  const shown = await patchOnPage(opened);
  assert.equal(shown.line, 'n80.rom changed on disk after you picked it: pick it again.');
  // Long enough for the reads in flight to end and any after them to start.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await page.evaluate(() => window.readsAfter), 0, 'reads of n80.rom started after one failed');
  await opened.assertStayedLocal();
}));

test('a large file is read to its last byte, as large as a file read before it or not',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  // Five slices of a read, the last of 3 bytes; each file differs from the
  // one before it in every byte.
  const size = 4 * 256 * 1024 + 3;
  const first = target(size);
  const other = first.map((byte) => byte ^ 0xA5);
  const steps = [
    {name: 'an n80.rom', e8: kFull, n80: first},
    {name: 'another n80.rom of that size', e8: kFull, n80: other},
    {name: 'an e8.rom and an n80.rom of that size, picked together', e8: extension(size, 0x1000), n80: first,
     together: true},
    {name: 'an n80.rom one byte larger', e8: kFull, n80: target(size + 1)},
    {name: 'the other n80.rom again', e8: kFull, n80: other},
  ];
  for (const step of steps) {
    await t.test(step.name, async () => {
      const e8 = onDisk(step.e8, 'e8.rom');
      const n80 = onDisk(step.n80, 'n80.rom');
      if (step.together) {
        await pick(page, 'n80', [e8, n80]);
      } else {
        await pick(page, 'e8', e8);
        await pick(page, 'n80', n80);
      }
      await settled(page);
      for (const slot of ['e8', 'n80']) {
        const {figures} = await shownSlot(page, slot);
        assert.equal(figures.crc32, crc32Hex(step[slot]), `the ${slot}.rom slot's CRC32`);
      }
      const native = runNative(hostTool, scratch, {'e8.rom': step.e8, 'n80.rom': step.n80});
      const shown = await patchOnPage(opened);
      assert.equal(shown.line, native.line);
      const download = await opened.download(() => page.click('#download'));
      assert.ok(download.bytes.equals(native.n80), 'the download is made from the files as they are');
    });
  }
  await opened.assertStayedLocal();
}));

// Every part of both bars inside its frame, at least 3 px wide, and the
// area's parts to scale.
async function checkBars(page, length) {
  const bars = await page.evaluate(() => [...document.querySelectorAll('.bar')].map((bar) => {
    const frame = bar.getBoundingClientRect();
    return {
      frame: {left: frame.left, right: frame.right, width: frame.width},
      label: bar.getAttribute('aria-label'),
      parts: [...bar.children].map((part) => {
        const box = part.getBoundingClientRect();
        return {kind: part.className, left: box.left, right: box.right, width: box.width};
      }),
    };
  }));
  assert.equal(bars.length, 2);
  for (const bar of bars) {
    for (const part of bar.parts) {
      assert.ok(part.left >= bar.frame.left - 1 && part.right <= bar.frame.right + 1,
                `${part.kind} lies inside its bar: ${JSON.stringify(part)} in ${JSON.stringify(bar.frame)}`);
      assert.ok(part.width >= 3, `${part.kind} shows: ${part.width} px`);
    }
  }
  const [, area] = bars;
  const width = (kind) => area.parts.filter((part) => part.kind === kind).reduce((sum, part) => sum + part.width, 0);
  const scale = (bytes) => (area.frame.width - 2) * bytes / 0x2000;
  const copied = Math.min(length, 0x1FFC);
  if (copied > 0) assert.ok(Math.abs(width('copy') - scale(copied)) <= 4, `copy to scale: ${width('copy')}`);
  assert.equal(width('copy') > 0, copied > 0);
  assert.ok(area.parts.some((part) => part.kind === 'trailer' && Math.abs(part.right - area.frame.right) <= 2),
            'the trailer at the end of the area');
  assert.match(area.label, /7FFCh\u20137FFFh trailer\.$/);
  return bars;
}

test('the picture of the patch, the notation of its ranges and sizes, and how the image grew',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const cases = [
    {name: 'a 256-byte image grows to 8000h', e8: kShort, n80: target(0x100),
     summary: 'Copied 291 bytes (0123h) from e8.rom to 6000h\u20136122h, and wrote the trailer at 7FFCh\u20137FFFh. ' +
              'The patched n80.rom has 32,768 bytes (8000h).',
     growth: 'The image grew from 256 bytes to 32,768 bytes, as writes past its end make it grow. The added bytes ' +
             'that the copy and the trailer did not write are zero bytes: 0100h\u20135FFFh and 6123h\u20137FFBh.'},
    {name: 'an image that ends inside the area, fully copied', e8: kFull, n80: target(0x7000),
     summary: 'Copied 8,192 bytes (2000h) from e8.rom to 6000h\u20137FFFh, and wrote the trailer at 7FFCh\u20137FFFh, ' +
              'over the last copied bytes. The patched n80.rom has 32,768 bytes (8000h).',
     growth: 'The image grew from 28,672 bytes to 32,768 bytes, as writes past its end make it grow. ' +
             'The copy and the trailer wrote every added byte.'},
    {name: 'an image that ends inside the area, partly copied', e8: kShort, n80: target(0x7000),
     growth: 'The image grew from 28,672 bytes to 32,768 bytes, as writes past its end make it grow. The added bytes ' +
             'that the copy and the trailer did not write are zero bytes: 7000h\u20137FFBh.'},
    {name: 'length 0 into a 64 MiB image', e8: extension(7, 0), n80: target(64 * kMiB),
     summary: 'Copied nothing: the length in e8.rom is 0. Wrote the trailer at 7FFCh\u20137FFFh. ' +
              'The patched n80.rom has 67,108,864 bytes (4000000h).', growth: null},
    {name: 'no length in a 3-byte e8.rom', e8: extension(3, 0), n80: kRom,
     summary: 'Copied nothing: e8.rom holds no length, which counts as 0. Wrote the trailer at 7FFCh\u20137FFFh. ' +
              'The patched n80.rom has 32,768 bytes (8000h).', growth: null},
    {name: 'length 1000h into a 32 KiB image', e8: extension(0x2000, 0x1000), n80: kRom, growth: null},
    {name: 'one byte short of 6000h, and a copy that reaches 7FFBh', e8: extension(0x2000, 0x1FFB), n80: target(0x5FFF),
     summary: 'Copied 8,187 bytes (1FFBh) from e8.rom to 6000h\u20137FFAh, and wrote the trailer at 7FFCh\u20137FFFh. ' +
              'The patched n80.rom has 32,768 bytes (8000h).',
     growth: 'The image grew from 24,575 bytes to 32,768 bytes, as writes past its end make it grow. The added bytes ' +
             'that the copy and the trailer did not write are zero bytes: 5FFFh and 7FFBh.'},
    {name: 'an e8.rom of 100 bytes that names 1000h', e8: extension(100, 0x1000), n80: kRom, growth: null,
     summary: 'Copied 4,096 bytes (1000h) to 6000h\u20136FFFh: 100 bytes from e8.rom at 6000h\u20136063h, then ' +
              '3,996 bytes of zero fill at 6064h\u20136FFFh, as e8.rom ends there. Wrote the trailer at ' +
              '7FFCh\u20137FFFh. The patched n80.rom has 32,768 bytes (8000h).'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const native = runNative(hostTool, scratch, {'e8.rom': c.e8, 'n80.rom': c.n80});
      const shown = await patchOnPage(opened, {e8: onDisk(c.e8), n80: onDisk(c.n80)});
      assert.equal(shown.line, native.line, 'the program\'s own line, as printed');
      if (c.summary) assert.equal(shown.summary, c.summary);
      assert.equal(shown.growth, c.growth);
      // What the sentence calls zero bytes is zero in the native tool's image.
      for (const [, first, last] of (shown.growth || '').matchAll(/([0-9A-F]{4})h(?:\u2013([0-9A-F]{4})h)?/g)) {
        const bytes = native.n80.subarray(parseInt(first, 16), parseInt(last || first, 16) + 1);
        assert.ok(bytes.length > 0 && bytes.every((b) => b === 0), `${first}h-${last || first}h are zero bytes`);
      }
      const length = endOffset(native.line) - 0x6000;
      await checkBars(page, length);
      const ranges = await page.$$eval('#result .range', (all) => all.map((range) => getComputedStyle(range).whiteSpace));
      assert.ok(ranges.length >= 3 && ranges.every((space) => space === 'nowrap'), 'no range breaks over lines');
      assert.match(await page.$eval('#whole-range', (range) => range.textContent),
                   new RegExp(`^0000h\u2013${hex(native.n80.length - 1)}$`));
    });
  }
  await opened.assertStayedLocal();
}));

// Colours as computed, so that two parts can be told apart.
const colours = (page) => page.evaluate(() => {
  const look = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
  return {
    parts: ['copy', 'kept', 'zero', 'trailer'].map((kind) => {
      const style = getComputedStyle(document.querySelector(`#window .${kind}`));
      return style.backgroundImage !== 'none' ? style.backgroundImage : style.backgroundColor;
    }),
    keys: [...document.querySelectorAll('.key')].map((key) => {
      const style = getComputedStyle(key);
      return {colour: style.backgroundImage !== 'none' ? style.backgroundImage : style.backgroundColor,
              border: style.borderTopWidth};
    }),
    patch: {border: look('#patch', 'borderTopWidth'), borderColour: look('#patch', 'borderTopColor'),
            background: look('#patch', 'backgroundColor')},
    area: look('#whole .area', 'borderTopColor'),
    slot: {border: look('.slot', 'borderTopColor'), card: look('.slot', 'backgroundColor')},
    buttons: [...document.querySelectorAll('button')].map((button) => ({
      name: button.getAttribute('aria-label') || button.textContent,
      colour: getComputedStyle(button).color,
      background: getComputedStyle(button).backgroundColor,
    })),
    page: look('html', 'backgroundColor'),
    ink: look('body', 'color'),
  };
});
const luminance = (rgb) => {
  const [r, g, b] = rgb.match(/\d+/g).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
};
// The contrast ratio of two colours, as WCAG reckons it.
const contrast = (one, two) => {
  const relative = (rgb) => {
    const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((c) => {
      const s = Number(c) / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [relative(one), relative(two)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
};

test('the picture and the controls show in light, dark and forced colours',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  // The area holds all four kinds of part: copied, kept, zero and trailer.
  await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(target(0x7000))});
  const schemes = [
    {name: 'light', features: [{name: 'prefers-color-scheme', value: 'light'}], dark: false},
    {name: 'dark', features: [{name: 'prefers-color-scheme', value: 'dark'}], dark: true},
    {name: 'forced colours', features: [{name: 'forced-colors', value: 'active'}]},
    {name: 'forced colours, dark', features: [{name: 'forced-colors', value: 'active'},
                                              {name: 'prefers-color-scheme', value: 'dark'}]},
  ];
  for (const scheme of schemes) {
    await t.test(scheme.name, async (sub) => {
      let shownIn = opened;
      let own = null;
      try {
        await emulateMedia(page, scheme.features);
      } catch (error) {
        if (!(error instanceof DriverCannot)) throw error;
        // The system's scheme of a browser here is light; a browser of its
        // own is started with it dark.
        if (scheme.name === 'dark') {
          sub.diagnostic(`${opened.engine}: its driver cannot ${error.message}, so dark is shown in a browser ` +
                         'started with its system\'s scheme dark');
          own = await launchBrowser(suite.engine, {dark: true});
          const ownOpened = await openPage(own, suite.where, {downloads: path.join(scratch, 'downloads')});
          await patchOnPage(ownOpened, {e8: onDisk(kShort), n80: onDisk(target(0x7000))});
          shownIn = ownOpened;
        } else if (scheme.name !== 'light') {
          sub.diagnostic(`${opened.engine}: its driver cannot ${error.message}, so ${scheme.name} is not shown ` +
                         'here; light, the scheme of its system, is');
          return;
        }
      }
      try {
        await checkScheme(shownIn.page, scheme);
        if (own) await shownIn.assertStayedLocal();
      } finally {
        if (own) await own.close();
      }
    });
  }
  if (opened.engine.can('mediaFeatures')) await emulateMedia(page, []);
  await opened.assertStayedLocal();
}));

// The colours of one scheme: parts and keys told apart, borders that show, and
// in light and dark the page's own paper and ink, and every button's words
// standing out of the button.
async function checkScheme(page, scheme) {
  const seen = await colours(page);
  assert.equal(new Set(seen.parts).size, 4, `four parts told apart: ${JSON.stringify(seen.parts)}`);
  assert.equal(new Set(seen.keys.map((key) => key.colour)).size, 4, 'four keys told apart');
  assert.ok(seen.keys.every((key) => !/rgba\(0, 0, 0, 0\)/.test(key.colour) && key.border !== '0px'));
  assert.notEqual(seen.patch.border, '0px', 'Patch has an outline');
  assert.notEqual(seen.patch.borderColour, seen.page, 'and it shows against the page');
  assert.notEqual(seen.area, seen.page, 'the area\'s frame shows');
  if (scheme.dark !== undefined) {
    // A slot shows where it is: its border stands out of its card and of the page.
    for (const against of [seen.slot.card, seen.page]) {
      assert.ok(contrast(seen.slot.border, against) >= 3,
                `the slot's border ${seen.slot.border} against ${against}: ${contrast(seen.slot.border, against)}`);
    }
    assert.equal(luminance(seen.page) < 0.2, scheme.dark, `page ${seen.page}`);
    assert.equal(luminance(seen.ink) > 0.6, scheme.dark, `ink ${seen.ink}`);
    // Every button's words stand out of the button.
    for (const button of seen.buttons) {
      assert.ok(contrast(button.colour, button.background) >= 4.5,
                `${button.name}: ${button.colour} on ${button.background}, ${contrast(button.colour, button.background)}`);
    }
  }
  await checkBars(page, 0x0123);
}

test('at 320 px with text at 200 %, the controls take the page\'s font and nothing overflows',
     (t) => withPage(suite, {width: 320}, async (opened) => {
  const {page} = opened;
  if (opened.engine.can('textSize')) {
    await opened.engine.setTextSize(page, {standard: 32, fixed: 26});
  } else {
    // The user's text size is a setting that this driver cannot reach: the
    // page's root takes it instead, as that setting gives it.
    await page.evaluate(() => {
      document.documentElement.style.fontSize = '32px';
    });
    const width = await page.evaluate(() => window.innerWidth);
    t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.textSize}, so the page's root has 32px; ` +
                 `its window is ${width} px wide` + (width > 320 ? ', the narrowest it goes' : ''));
  }
  const shown = await patchOnPage(opened, {e8: onDisk(kShort, 'an-extension-image-with-a-long-name.rom'),
                                           n80: onDisk(target(0x100))});
  assert.equal(shown.verdict, 'Patched');
  await shownSlot(page, 'e8');
  const layout = await page.evaluate(() => {
    const size = (selector) => getComputedStyle(document.querySelector(selector)).fontSize;
    const wide = [...document.querySelectorAll('body *')].filter((element) => {
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.right > window.innerWidth + 0.5;
    }).map((element) => `${element.tagName}#${element.id}.${element.className}`);
    return {body: size('body'), input: size('#e8'), clear: size('.clear'), patch: size('#patch'), wide,
            scroll: document.documentElement.scrollWidth, width: window.innerWidth};
  });
  assert.equal(layout.body, '32px');
  assert.deepEqual([layout.input, layout.clear, layout.patch], ['32px', '32px', '32px']);
  assert.deepEqual(layout.wide, [], 'nothing reaches past the window');
  assert.ok(layout.scroll <= layout.width, `page ${layout.scroll} px wide in ${layout.width} px`);
  await checkBars(page, 0x0123);
  await opened.assertStayedLocal();
}));

test('the controls have names of their own', (t) => withPage(suite, {}, async (opened) => {
  const controls = [];
  if (opened.engine.can('accessibilityTree')) {
    const walk = (node) => {
      if (node.role === 'button' || node.role === 'link') controls.push(node.name);
      for (const child of node.children || []) walk(child);
    };
    walk(await opened.engine.accessibilityTree(opened.page));
  } else {
    // No accessibility tree through this driver: the names as the page
    // gives them, from labels, aria-label and text.
    t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.accessibilityTree}; the names are read ` +
                 'from the page');
    controls.push(...await opened.page.evaluate(() => [...document.querySelectorAll('input, button, a[href]')]
        .filter((control) => control.getClientRects().length > 0)
        .map((control) => control.getAttribute('aria-label') ||
             (control.labels && control.labels.length > 0 ? control.labels[0].textContent : control.textContent))));
  }
  assert.deepEqual(controls, ['Extension image (e8.rom)', 'Clear e8.rom', 'ROM image (n80.rom)', 'Clear n80.rom', 'Patch']);
  await opened.assertStayedLocal();
}));

// What a slot says of files that came together and that it could not place.
const kNotPlaced = (which) => `Not placed: ${which} not named for one slot each (e8.rom, n80.rom, or e8.zip, ` +
    'n80.zip). Drop or pick one file at a time on its slot.';

test('a folder, or files that no slot is named for, dropped on a slot are refused there, and the slot keeps its file',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const folder = fs.mkdtempSync(path.join(scratch, 'roms-'));
  const cases = [
    {name: 'a folder', drop: [folder], note: `Not taken: ${path.basename(folder)} is a folder. Drop one file.`},
    {name: 'two files that no slot is named for', drop: [onDisk(kRom, 'a.bin'), onDisk(kRom, 'b.bin')],
     note: kNotPlaced('a.bin and b.bin are')},
  ];
  await pick(page, 'n80', onDisk(kRom, 'mine.rom'));
  await shownSlot(page, 'n80');
  for (const c of cases) {
    await t.test(c.name, async (sub) => {
      try {
        await dropOnSlot(page, 'n80', c.drop);
      } catch (error) {
        if (!(error instanceof DriverCannot)) throw error;
        sub.diagnostic(`${opened.engine}: its driver cannot ${error.message}: only a real drag brings a folder`);
        return;
      }
      await page.waitForSelector('#n80-picked .refused');
      const slot = await shownSlot(page, 'n80');
      assert.deepEqual(slot.refused, [c.note]);
      assert.equal(slot.lines[0], 'mine.rom is given to the program as n80.rom.');
    });
  }
  const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
  const shown = await patchOnPage(opened, {e8: onDisk(kShort)});
  assert.equal(shown.line, native.line);
  await opened.assertStayedLocal();
}));

test('an archive that gives no one file for its slot is refused, and nothing runs',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const largest = await largestImage(page);
  const rom = {name: 'n80.rom', bytes: kRom};
  for (const c of kArchiveCases.filter((row) => row.noOneFile)) {
    await t.test(c.name, () => archiveCaseOnPage({opened, largest, c, onDisk, hostTool, scratch}));
  }
  // And the page goes on.
  const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
  const shown = await patchOnPage(opened, {n80: onDisk(zip([rom]), 'good.zip')});
  assert.equal(shown.line, native.line);
  const download = await opened.download(() => page.click('#download'));
  assert.ok(download.bytes.equals(native.n80), 'the download is the plain patched image');
  await opened.assertStayedLocal();
}));

test('a Worker that stops gives a line, not a page that waits for ever', async () => {
  // The site with a Worker that fails each request outside any handler of
  // its own, as a Worker that runs out of memory does.
  const broken = fs.mkdtempSync(path.join(scratch, 'site-'));
  fs.cpSync(site, broken, {recursive: true});
  const script = fs.readFileSync(path.join(site, 'page.js'), 'utf8');
  fs.writeFileSync(path.join(broken, 'page.js'),
                   withWorker(script, 'self.onmessage = () => { throw new Error("stopped"); };'));
  await withPage(suite, {where: broken}, async (opened) => {
    for (let run = 0; run < 2; ++run) {
      const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(kRom)});
      assert.equal(shown.verdict, 'Not patched');
      assert.match(shown.line, /^The program could not run in this page: .*stopped/);
      assert.equal(shown.offered, false);
    }
  });
});

test('an archive gives the page the bytes that zipfile extracts from it, or is refused with a line that says why',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const largest = await largestImage(page);
  for (const c of kArchiveCases.filter((row) => !row.noOneFile)) {
    await t.test(c.name, () => archiveCaseOnPage({opened, largest, c, onDisk, hostTool, scratch}));
  }
  await opened.assertStayedLocal();
}));

test('the page says what it makes of the files: only 2000h of a large e8.rom, two files swapped, an entry\'s own size',
     () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const large = extension(0x9000, 0x0123);
  const note = 'It has 36,864 bytes: the program reads only its first 8,192 bytes (2000h).';
  const swapped = ' It is larger than the file for n80.rom: are the two files in each other\'s slot?';

  let shown = await patchOnPage(opened, {e8: onDisk(large, 'big-e8.rom'), n80: onDisk(target(0x10000))});
  assert.equal(shown.verdict, 'Patched');
  assert.deepEqual((await shownSlot(page, 'e8')).lines.slice(-1), [note]);
  shown = await patchOnPage(opened, {n80: onDisk(target(0x100), 'small.rom')});
  assert.equal(shown.verdict, 'Patched', 'the patch still runs');
  assert.deepEqual((await shownSlot(page, 'e8')).lines.slice(-1), [note + swapped]);

  // The entry's own size, not the archive's.
  shown = await patchOnPage(opened, {e8: onDisk(kShort, 'ext.bin'),
                                     n80: onDisk(zip([{name: 'roms/n80.rom', bytes: kRom}]), 'held.zip')});
  assert.equal(shown.madeFrom, 'Made from ext.bin (8,192 bytes) as e8.rom and roms/n80.rom in held.zip ' +
                               '(32,768 bytes) as n80.rom.');
  // The console tool is named by the files of the release, and nothing this folder lacks.
  const larger = await page.$eval('#larger', (section) => section.textContent.replace(/\s+/g, ' '));
  assert.doesNotMatch(larger, /README/);
  assert.match(larger, /SHA256SUMS/);
  await opened.assertStayedLocal();
}));

test('a program that does not start in the Worker gives a line, not a page that waits for ever', async (t) => {
  // The site as served, with a Worker whose module cannot be instantiated.
  const script = fs.readFileSync(path.join(site, 'page.js'), 'utf8');
  const worker = workerInPage(script).text;
  // The Worker is minified, so its names are the minifier's: its own call is
  // the one whose promise it goes on with (the runtime's returns its own).
  const instantiate = /WebAssembly\.instantiate\([\w$]+,[\w$]+\)(?=\.then\()/g;
  assert.equal((worker.match(instantiate) || []).length, 1, 'the Worker instantiates its module as this test expects');
  const broken = worker.replace(instantiate, 'Promise.reject(new Error("no memory for the module"))');
  const server = await serveFolder(site, '127.0.0.1', {'page.js': withWorker(script, broken)});
  try {
    await withPage(suite, {where: server.url}, async (opened) => {
      const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(kRom)});
      assert.equal(shown.verdict, 'Not patched');
      assert.equal(shown.line, 'The program could not run in this page: no memory for the module');
    });
  } finally {
    await server.close();
  }
  t.diagnostic('served over http, whatever the suite\'s origin, so that the Worker can be changed');
});

// What each input holds, and what its slot says it gives the program.
const inputsAndSlots = (page) => page.evaluate(() => ['e8', 'n80'].map((id) => {
  const input = document.getElementById(id);
  return {name: `${id}.rom`, input: input.files.length > 0 ? input.files[0].name : null,
          slot: document.querySelector(`#${id}-picked p`).textContent};
}));

async function assertSlotsShowInputs(page, why) {
  await settled(page);
  for (const {name, input, slot} of await inputsAndSlots(page)) {
    assert.equal(slot, input === null ? `No file: the program finds no ${name}.` : `${input} is given to the program as ${name}.`,
                 `${why}: the ${name} slot shows what its input holds`);
  }
}

test('the slots take what the inputs hold whenever the page is shown', (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  // As the browser fills or empties the inputs and shows the page again
  // from its back/forward cache: no `change`, a pageshow.
  const showAgain = (files) => page.evaluate((given) => {
    for (const [id, name] of Object.entries(given)) {
      const input = document.getElementById(id);
      if (name === null) {
        input.value = '';
        continue;
      }
      const held = new DataTransfer();
      held.items.add(new File([new Uint8Array(0x8000).fill(id === 'e8' ? 0 : 0xFF)], name));
      input.files = held.files;
    }
    window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}));
  }, files);
  await t.test('shown again with both inputs filled', async () => {
    await showAgain({e8: 'restored-e8.rom', n80: 'restored-n80.rom'});
    await assertSlotsShowInputs(page, 'after a pageshow');
  });
  await t.test('shown again with one input emptied', async () => {
    await showAgain({n80: null});
    await assertSlotsShowInputs(page, 'after a pageshow');
    const shown = await patchOnPage(opened);
    assert.equal(shown.line, 'The n80.rom slot is empty: pick n80.rom first.');
  });
  // A dropped file is held by its input as a picked one is.
  await t.test('shown again after a drop', async () => {
    await dropOnSlot(page, 'n80', [onDisk(kRom, 'dropped.rom')]);
    assert.equal((await shownSlot(page, 'n80')).lines[0], 'dropped.rom is given to the program as n80.rom.');
    await showAgain({});
    await assertSlotsShowInputs(page, 'after a drop and a pageshow');
    assert.equal((await inputsAndSlots(page))[1].input, 'dropped.rom', 'the n80.rom slot still holds the dropped file');
  });
  // What the engine itself restores, after a reload and on the way back:
  // whatever it is, the slots show it, and Patch uses it.
  const navigations = [
    {name: 'a reload', go: () => page.reload()},
    {name: 'back from another page', go: () => goBack(opened)},
  ];
  for (const n of navigations) {
    await t.test(n.name, async (sub) => {
      const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
      await pick(page, 'e8', onDisk(kShort, 'e8.rom'));
      await pick(page, 'n80', onDisk(kRom, 'n80.rom'));
      await n.go();
      await page.waitForFunction(() => document.readyState === 'complete' && document.getElementById('e8-picked'));
      await assertSlotsShowInputs(page, n.name);
      const held = await inputsAndSlots(page);
      sub.diagnostic(`${opened.engine} after ${n.name}: the inputs hold ${held.map((each) => each.input).join(' and ')}`);
      const shown = await patchOnPage(opened);
      const empty = held.filter((each) => each.input === null);
      assert.equal(shown.line, empty.length === 0 ? native.line : empty.length === 2 ?
          'Both slots are empty: pick e8.rom and n80.rom first.' : `The ${empty[0].name} slot is empty: pick ` +
          `${empty[0].name} first.`);
    });
  }
  await opened.assertStayedLocal();
}));

// Back from about:blank, as the engine's interface goes back.
async function goBack(opened) {
  const {page} = opened;
  await page.goto('about:blank');
  await opened.engine.back(page);
  await page.waitForFunction(() => document.readyState === 'complete' && document.getElementById('e8-picked'));
}

// A read still going on as the page is left: WebKit cuts it off with
// NotReadableError, Firefox's never ends. The page is left by Back, or, in
// every engine, as the events of a page kept in the back/forward cache say
// (Chromium loads the page anew on Back). A slot's read is begun again when
// the page is shown, and Patch uses the file; a run's read ends its run,
// which says to press Patch again, and the press after it patches. Nothing
// says the file changed.
test('a read that the browser cuts off as the page is left is begun again, or ends its run, once the page is shown',
     async (t) => {
  const leaving = [
    {name: 'Back', leave: goBack},
    // Shown again a task later, as a page kept in the cache is shown at the
    // earliest: what a read cut off as the page was hidden says reaches the
    // page first.
    {name: 'hidden and shown', leave: ({page}) => page.evaluate(async () => {
      window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true}));
      await new Promise((resolve) => setTimeout(resolve, 0));
      window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}));
    })},
  ];
  const cases = ['slot', 'run'].flatMap((whose) => ['rejects', 'never'].flatMap((ends) => leaving.map((way) => ({
    name: `a ${whose}'s read that ${ends === 'never' ? 'never ends' : 'the browser cuts off'}, ${way.name}`,
    whose, ends, leave: way.leave}))));
  for (const c of cases) {
    await t.test(c.name, (sub) => withPage(suite, {}, async (opened) => {
      const {page} = opened;
      const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
      await pick(page, 'e8', onDisk(kShort, 'e8.rom'));
      if (c.whose === 'run') await pick(page, 'n80', onDisk(kRom, 'n80.rom'));
      await settled(page);
      const runs = await resultsSoFar(page);
      // The next read of a file, held until the page is hidden, or for ever.
      await page.evaluate((ends) => {
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function held() {
          Blob.prototype.arrayBuffer = read;
          return new Promise((resolve, reject) => {
            if (ends === 'never') return;
            window.addEventListener('pagehide', () => {
              reject(new DOMException('The read was cut off.', 'NotReadableError'));
            }, {once: true});
          });
        };
        window.cutOffPageKept = true;
      }, c.ends);
      if (c.whose === 'slot') {
        await pick(page, 'n80', onDisk(kRom, 'n80.rom'));
      } else {
        await page.click('#patch');
        await page.waitForFunction(() => document.getElementById('patch').getAttribute('aria-busy') === 'true');
      }
      await c.leave(opened);
      if (!await page.evaluate(() => window.cutOffPageKept === true)) {
        sub.diagnostic(`${opened.engine} loaded the page anew on Back: no read was cut off`);
      } else if (c.whose === 'run') {
        await nextResult(page, runs)
            .catch((error) => assert.fail(`the run never ended: ${error.message}`));
        const cutOff = await shownResult(page);
        assert.equal(cutOff.line, 'The files could not be read to the end as you left the page: press Patch again.');
        assert.equal(cutOff.failed, true);
      }
      await assertSlotsShowInputs(page, c.name);
      const shown = await patchOnPage(opened);
      assert.equal(shown.line, native.line);
      await opened.assertStayedLocal();
    }));
  }
});

test('a file picked again under the same name is taken as it is now', (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const n80 = onDisk(kRom, 'n80.rom');
  // Through the file chooser that a click, or a key on the focused input,
  // opens, where the driver shows it; the driver's own file setting
  // elsewhere.
  const pressSpace = async () => {
    await page.evaluate(() => document.getElementById('n80').focus());
    await page.keyboard.press(' ');
  };
  const pickAgain = async (how) => {
    await page.evaluate(() => {
      const input = document.getElementById('n80');
      input.dataset.changed = 'no';
      input.addEventListener('change', () => {
        input.dataset.changed = 'yes';
      }, {once: true});
    });
    if (opened.engine.can('fileChooser')) {
      await opened.engine.chooseFiles(page, how === 'keyboard' ? pressSpace : () => page.click('#n80'), [n80]);
    } else if (how === 'keyboard') {
      // The key's own click, kept from opening a chooser.
      await page.evaluate(() => {
        const input = document.getElementById('n80');
        input.dataset.clicked = 'no';
        input.addEventListener('click', (event) => {
          event.preventDefault();
          input.dataset.clicked = 'yes';
        }, {once: true});
      });
      await pressSpace();
      await page.waitForFunction(() => document.getElementById('n80').dataset.clicked === 'yes', {timeout: 10000})
          .catch((error) => assert.fail(`Space on the input gave it no click: ${error.message}`));
      await (await page.$('#n80')).uploadFile(n80);
    } else {
      // The click that comes before every chooser, kept from opening one.
      await page.evaluate(() => {
        const input = document.getElementById('n80');
        input.addEventListener('click', (event) => event.preventDefault(), {once: true});
        input.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));
      });
      await (await page.$('#n80')).uploadFile(n80);
    }
    await page.waitForFunction(() => document.getElementById('n80').dataset.changed === 'yes', {timeout: 10000})
        .catch((error) => assert.fail(`the input fired no change for the file picked again: ${error.message}`));
  };
  if (!opened.engine.can('fileChooser')) {
    t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.fileChooser}; the input gets a click that ` +
                 'opens none, and ' +
                 'the driver sets the file');
  }
  // Each pick after the first finds the file saved over with new bytes and
  // a later time.
  const picks = [['picked', kRom, 'click'], ['saved over and picked again', target(0x8000).reverse(), 'click'],
                 ['saved over and picked again from the keyboard', target(0x8000).fill(0x5A, 0, 0x100), 'keyboard']];
  const now = picks[picks.length - 1][1];
  for (const [name, bytes, how] of picks) {
    await t.test(name, async () => {
      if (bytes !== kRom) {
        fs.writeFileSync(n80, bytes);
        const later = new Date(Date.now() + 60000 * picks.findIndex((each) => each[1] === bytes));
        fs.utimesSync(n80, later, later);
      }
      await pickAgain(how);
      const {figures} = await shownSlot(page, 'n80');
      assert.equal(figures.crc32, crc32Hex(bytes), 'the slot shows the file as it is now');
      const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': bytes});
      const shown = await patchOnPage(opened, {e8: onDisk(kShort)});
      assert.equal(shown.line, native.line);
      const download = await opened.download(() => page.click('#download'));
      assert.ok(download.bytes.equals(native.n80), 'the download is made from the file as it is now');
    });
  }
  // A chooser opened and cancelled leaves the slot and its input as they were.
  await t.test('a chooser opened and cancelled', async () => {
    if (opened.engine.can('fileChooser')) {
      await opened.engine.cancelChooser(page, () => page.click('#n80'));
    } else {
      await page.evaluate(() => {
        const input = document.getElementById('n80');
        input.addEventListener('click', (event) => event.preventDefault(), {once: true});
        input.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));
        input.dispatchEvent(new Event('cancel', {bubbles: true}));
      });
    }
    await assertSlotsShowInputs(page, 'after a cancelled chooser');
    assert.equal((await inputsAndSlots(page))[1].input, 'n80.rom');
    const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': now});
    assert.equal((await patchOnPage(opened)).line, native.line);
  });
  await opened.assertStayedLocal();
}));

test('a file that may be in the wrong slot is refused or asked about there',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const only = (name, bytes) => zip([{name, bytes}]);
  const same = onDisk(kRom, 'image.rom');
  const onlyE8 = onDisk(only('e8.rom', kShort), 'only.zip');
  const kQuestions = /by mistake|same bytes|too, the image for/;
  const cases = [
    {name: 'a zip of e8.rom alone, picked for both slots', e8: onlyE8, n80: onlyE8,
     refused: {slot: 'n80', line: 'only.zip holds no n80.rom, only e8.rom, the image for the e8.rom slot: pick n80.rom here.'}},
    {name: 'a zip of n80.rom alone, picked for the e8.rom slot', e8: onDisk(only('N80.ROM', kRom), 'n80.zip'),
     n80: onDisk(kRom),
     refused: {slot: 'e8', line: 'n80.zip holds no e8.rom, only N80.ROM, the image for the n80.rom slot: pick e8.rom here.'}},
    {name: 'the same file in both slots', e8: same, n80: same, bytes: {e8: kRom, n80: kRom},
     asked: {e8: ['It has the same bytes as the file for n80.rom: is one of them the wrong file?'],
             n80: ['It has the same bytes as the file for e8.rom: is one of them the wrong file?']}},
    // A name is the other slot's in any case.
    ...[['n80.rom', 'e8.rom'], ['N80.ROM', 'E8.ROM'], ['N80.Rom', 'e8.ROM']].map(([e8Name, n80Name], i) => ({
      name: `names crossed between files of equal size${i === 0 ? '' : `, as ${e8Name} and ${n80Name}`}`,
      e8: onDisk(target(0x2000), e8Name), n80: onDisk(kFull, n80Name), bytes: {e8: target(0x2000), n80: kFull},
      asked: {e8: ['It is named n80.rom: is it in the e8.rom slot by mistake?'],
              n80: ['It is named e8.rom: is it in the n80.rom slot by mistake?']}})),
    // A question of both slots goes as one of them is emptied.
    {name: 'the same file in both slots, and then the e8.rom slot cleared', e8: same, n80: same, clear: 'e8',
     line: 'The e8.rom slot is empty: pick e8.rom first.', asked: {e8: [], n80: []}},
    {name: 'a zip of both images, picked for the e8.rom slot alone',
     e8: onDisk(zip([{name: 'e8.rom', bytes: kShort}, {name: 'n80.rom', bytes: kRom}]), 'both.zip'),
     n80: onDisk(target(0x9000)), bytes: {e8: kShort, n80: target(0x9000)},
     asked: {e8: ['both.zip holds n80.rom too, the image for n80.rom: pick both.zip for the n80.rom slot as well.'],
             n80: []}},
    {name: 'two files of their own', e8: onDisk(kShort, 'ext.bin'), n80: onDisk(kRom, 'img.bin'),
     bytes: {e8: kShort, n80: kRom}, asked: {e8: [], n80: []}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      if (c.clear) {
        await pick(page, 'e8', c.e8);
        await pick(page, 'n80', c.n80);
        await settled(page);
      }
      const shown = await patchOnPage(opened, c.clear ? {[c.clear]: null} : {e8: c.e8, n80: c.n80});
      if (c.refused) {
        await assertRefusedInSlot(page, shown, c.refused.slot, c.refused.line);
        return;
      }
      for (const slot of ['e8', 'n80']) {
        const {lines} = await shownSlot(page, slot);
        assert.deepEqual(lines.filter((line) => kQuestions.test(line)), c.asked[slot], `the ${slot}.rom slot asks`);
      }
      const line = c.line || runNative(hostTool, scratch, {'e8.rom': c.bytes.e8, 'n80.rom': c.bytes.n80}).line;
      assert.equal(shown.line, line, 'the program still runs on what the slots hold');
    });
  }
  await opened.assertStayedLocal();
}));

// What a slot asks about a file that looks like `named`, shown as `what`.
const kindQuestion = (what, named, slot) => `${what} looks like ${named}, not a ROM image: unpack it first and pick ` +
    `the file inside it. A ROM image can begin with these bytes too: use it as ${slot}.rom anyway?`;
const statusText = (page) => page.$eval('#status', (status) => status.textContent);

test('a file that looks like another kind of archive is asked about in its slot before it goes to the program',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  // Each kind in turn in each slot, holding what that slot takes, named as
  // such a file is; and an image that happens to begin as a gzip file does.
  const rom1F8B = Buffer.concat([Buffer.from([0x1F, 0x8B]), kRom.subarray(2)]);
  const cases = [
    ...otherKinds(kShort).map((c) => ({...c, slot: 'e8', name: `e8.${c.kind.replace(/\W/g, '').toLowerCase()}`})),
    ...otherKinds(kRom).map((c) => ({...c, slot: 'n80', name: `n80.${c.kind.replace(/\W/g, '').toLowerCase()}`})),
    {kind: 'an image that begins 1F 8B', named: 'a gzip file', slot: 'n80', name: 'n80.rom', file: rom1F8B},
  ];
  for (const c of cases) {
    await t.test(`${c.kind} in the ${c.slot}.rom slot`, async () => {
      const other = c.slot === 'e8' ? 'n80' : 'e8';
      const plain = other === 'e8' ? kShort : kRom;
      const asked = kindQuestion(c.name, c.named, c.slot);
      const refused = await patchOnPage(opened, {[c.slot]: onDisk(c.file, c.name), [other]: onDisk(plain)});
      const slot = await shownSlot(page, c.slot);
      assert.ok(slot.lines.includes(asked), `the slot asks: ${JSON.stringify(slot.lines)}`);
      assert.equal(slot.lines[0], `${c.name} goes to the program as ${c.slot}.rom only if you say so below.`);
      assert.equal(refused.verdict, 'Not patched', 'Patch waits for the answer');
      assert.equal(refused.offered, false);
      assert.equal(refused.line, '');
      assert.equal(await page.$eval('#source', (source) => source.textContent), `The program did not run: the ${c.slot}.rom slot asks whether to patch its file, ` +
                   'which looks like another kind of file. Answer there.');
      assert.equal(await statusText(page), `Not patched: answer the question in the ${c.slot}.rom slot.`);
      await page.click(`#${c.slot}-picked [data-answer="anyway"]`);
      assert.equal(await statusText(page), `The ${c.slot}.rom slot uses ${c.name} as it is.`);
      const answered = await shownSlot(page, c.slot);
      assert.ok(!answered.lines.includes(asked), 'the question is answered');
      assert.ok(answered.lines.includes(`It looks like ${c.named}: it is used as it is, as you said.`));
      assert.equal(answered.lines[0], `${c.name} is given to the program as ${c.slot}.rom.`);
      const shown = await patchOnPage(opened);
      const native = runNative(hostTool, scratch, {[`${c.slot}.rom`]: c.file, [`${other}.rom`]: plain});
      assert.equal(shown.line, native.line, 'the program ran on the file as it is');
      if (native.status === 0) {
        const download = await opened.download(() => page.click('#download'));
        assert.ok(download.bytes.equals(native.n80), 'the page patched as the native tool does');
      } else {
        assert.equal(shown.offered, false);
      }
    });
  }
  for (const slot of ['e8', 'n80']) {
    await t.test(`the question is said in the status line, and "no" empties the ${slot}.rom slot`, async () => {
      const {named, file} = otherKinds(slot === 'e8' ? kShort : kRom).find((c) => c.kind === '7z');
      const name = `${slot}.7z`;
      const other = slot === 'e8' ? 'n80' : 'e8';
      await pick(page, other, onDisk(other === 'e8' ? kShort : kRom));
      await pick(page, slot, onDisk(file, name));
      await settled(page);
      assert.equal(await statusText(page), `Asked in the ${slot}.rom slot: ${kindQuestion(name, named, slot)}`);
      assert.equal(await page.$eval('#source', (source) => source.textContent),
                   `Answer the question in the ${slot}.rom slot, then press Patch.`);
      // What the click reached, for a failure to say: it failed once, under load in WebKit.
      await page.evaluate(() => {
        window.clickReached = 'nothing';
        document.addEventListener('click', (event) => {
          const reached = event.target;
          window.clickReached = `${reached.tagName.toLowerCase()}#${reached.id} "${reached.textContent.slice(0, 40)}"`;
        }, {capture: true, once: true});
      });
      await page.click(`#${slot}-picked [data-answer="clear"]`);
      await settled(page);
      const cleared = (await shownSlot(page, slot)).lines;
      assert.deepEqual(cleared, [`No file: the program finds no ${slot}.rom.`],
                       `after a click that reached ${await page.evaluate(() => window.clickReached)}, with the status ` +
                       `"${await statusText(page)}": ${JSON.stringify(cleared)}`);
      assert.equal(await page.$eval(`#${slot}`, (input) => input.files.length), 0, 'the input is emptied too');
      assert.equal(await statusText(page), `Cleared the ${slot}.rom slot: pick the file inside ${name} once it is ` +
                   'unpacked.');
      assert.equal(await page.$eval('#source', (source) => source.textContent), `Pick ${slot}.rom, then press Patch.`);
      assert.equal(await page.evaluate(() => document.activeElement.id), slot, 'the focus goes to the slot\'s input');
    });
    await t.test(`Patch pressed before the ${slot}.rom slot has looked into its file asks all the same`, async () => {
      const other = slot === 'e8' ? 'n80' : 'e8';
      const {named, file} = otherKinds(slot === 'e8' ? kShort : kRom).find((c) => c.kind === 'RAR 5');
      const name = `${slot}.rar`;
      await pick(page, other, onDisk(other === 'e8' ? kShort : kRom));
      await settled(page);
      const runs = await page.$eval('#result', (result) => Number(result.dataset.runs));
      // The slot's look reaches the Worker only after the run has ended, so
      // that the run alone can hold the file back.
      await page.evaluate(() => {
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function held(message, transfer) {
          if (message.kind !== 'inspect') return post.call(this, message, transfer);
          Worker.prototype.postMessage = post;
          window.lookHeld = () => post.call(this, message, transfer);
          return undefined;
        };
      });
      await pick(page, slot, onDisk(file, name));
      await page.click('#patch');
      await page.waitForFunction((before) => Number(document.getElementById('result').dataset.runs) > before,
                                 {timeout: 60000}, runs);
      const shown = await shownResult(page);
      assert.equal(shown.verdict, 'Not patched');
      assert.equal(shown.offered, false, 'no download of a file that its user was not asked about');
      assert.equal(await page.evaluate(() => typeof window.lookHeld), 'function', 'the look was held back');
      assert.ok((await page.$eval(`#${slot}-picked`, (picked) => picked.textContent))
          .includes(kindQuestion(name, named, slot)), 'the slot asks as the run ends');
      assert.equal(await statusText(page), `Not patched: answer the question in the ${slot}.rom slot.`);
      await page.evaluate(() => window.lookHeld());
      assert.ok((await shownSlot(page, slot)).lines.includes(kindQuestion(name, named, slot)), 'and once its look ends');
      assert.equal(await statusText(page), `Not patched: answer the question in the ${slot}.rom slot.`,
                   'the look that ends after the run does not ask again');
    });
  }
  await opened.assertStayedLocal();
}));

test('a drop beside the slots is kept from the browser, and the page says where files go',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const kWhere = 'Not taken: drop a file on the e8.rom slot or the n80.rom slot.';
  await pick(page, 'e8', onDisk(kShort, 'mine.rom'));
  await shownSlot(page, 'e8');
  await page.evaluate(() => {
    window.sameDocument = true;
  });
  for (const selector of ['h1', '.intro', '#patch', '#status', '#result', 'footer']) {
    await t.test(`the drop events on ${selector}`, async () => {
      const kept = await page.evaluate((where) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(['a text, which a browser opens'], 'notes.txt', {type: 'text/plain'}));
        return ['dragenter', 'dragover', 'drop'].map((type) => !document.querySelector(where).dispatchEvent(
            new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: transfer})));
      }, selector);
      assert.deepEqual(kept, [true, true, true], 'dragenter, dragover and drop are each kept from the browser');
      assert.equal(await page.$eval('#status', (status) => status.textContent), kWhere);
      assert.equal((await shownSlot(page, 'e8')).lines[0], 'mine.rom is given to the program as e8.rom.');
    });
  }
  await t.test('a file dragged onto the heading', async (sub) => {
    if (!opened.engine.can('dragFiles')) {
      sub.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.dragFiles}, so only the page's events ` +
                     'are sent');
      return;
    }
    await page.evaluate(() => {
      document.getElementById('status').textContent = '';
    });
    // The drop is handled by the time the driver's call returns.
    await dropOn(page, 'h1', [onDisk(Buffer.from('a text, which a browser opens\n'), 'notes.txt')]);
    assert.deepEqual(await page.evaluate(() => [window.sameDocument, location.href]), [true, `${opened.base}index.html`],
                     'the page stays where it is');
    assert.equal(await page.$eval('#status', (status) => status.textContent), kWhere);
  });
  // A drop on a slot is still taken there.
  await dropOnSlot(page, 'n80', [onDisk(kRom, 'dropped.rom')]);
  assert.equal((await shownSlot(page, 'n80')).lines[0], 'dropped.rom is given to the program as n80.rom.');
  await opened.assertStayedLocal();
}));


// Two files dropped on the e8.rom slot, from the page's own events in every
// engine: the slot says why it did not take them.
const dropInPageOnE8 = (page) => page.evaluate(() => {
  const transfer = new DataTransfer();
  transfer.items.add(new File(['a'], 'a.rom'));
  transfer.items.add(new File(['b'], 'b.rom'));
  document.getElementById('e8-slot').dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true,
                                                                           dataTransfer: transfer}));
});

// Whether the page shows Share beside the download.
const shareShown = (page) => page.evaluate(() => {
  const share = document.getElementById('share');
  return !share.hidden && share.getBoundingClientRect().height > 0;
});

test('axe-core finds nothing in any state, light or dark', async (t) => {
  const states = [
    {name: 'no file yet', make: async () => {}},
    {name: 'patched', make: (opened) => patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(target(0x7000))})},
    {name: 'patched, with Share beside the download', make: async (opened) => {
      await canShareFiles(opened.page);
      await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(target(0x7000))});
      assert.equal(await shareShown(opened.page), true, 'Share is shown');
    }},
    {name: 'refused, beside a refused drop', make: async (opened) => {
      await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(zip([]), 'held.zip')});
      await dropInPageOnE8(opened.page);
    }},
    {name: 'not patched by the program', make: (opened) => patchOnPage(opened, {e8: onDisk(extension(0x2000, 0x2001)),
                                                                                n80: onDisk(kRom)})},
    {name: 'asked about a file that looks like a 7z archive', make: async (opened) => {
      await pick(opened.page, 'e8', onDisk(kShort));
      await pick(opened.page, 'n80', onDisk(k7zRom, 'n80.7z'));
    }},
  ];
  for (const dark of [false, true]) {
    const scheme = dark ? 'dark' : 'light';
    // Chromium's pages take a scheme from its driver; the other engines take
    // their system's, which a browser of their own is started with.
    const own = !suite.engine.can('mediaFeatures') && dark ? await launchBrowser(suite.engine, {dark: true}) : null;
    try {
      for (const state of states) {
        await t.test(`${state.name}, ${scheme}`, async () => {
          await withPage(suite, {browser: own || suite.browser}, async (opened) => {
            if (opened.engine.can('mediaFeatures')) {
              await emulateMedia(opened.page, [{name: 'prefers-color-scheme', value: scheme}]);
            }
            assert.equal(await opened.page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), dark,
                         `the page is shown ${scheme}`);
            await state.make(opened);
            await settled(opened.page);
            assert.deepEqual(await axeViolations(opened.page), []);
          });
        });
      }
    } finally {
      if (own) await own.close();
    }
  }
});

test('each state names the next step that works', (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const steps = [
    {name: 'a page just opened', act: async () => {}, source: 'Pick the two files and press Patch.'},
    {name: 'e8.rom picked', act: () => pick(page, 'e8', onDisk(kShort)), source: 'Pick n80.rom, then press Patch.'},
    {name: 'n80.rom picked', act: () => pick(page, 'n80', onDisk(kRom)), source: 'Press Patch.'},
    {name: 'patched, then e8.rom cleared', act: async () => {
      assert.equal((await patchOnPage(opened)).verdict, 'Patched');
      await page.click('[aria-label="Clear e8.rom"]');
    }, source: 'Pick e8.rom, then press Patch.'},
    {name: 'e8.rom picked, and a refused archive for n80.rom', act: async () => {
      await pick(page, 'e8', onDisk(kShort));
      await pick(page, 'n80', onDisk(zip([]), 'held.zip'));
    }, source: 'Pick another file for the n80.rom slot: its slot says why this one cannot be patched.'},
    {name: 'a good n80.rom once more', act: () => pick(page, 'n80', onDisk(kRom)),
     source: 'The files changed since the last patch. Press Patch.'},
    {name: 'an n80.rom that looks like a 7z archive', act: () => pick(page, 'n80', onDisk(k7zRom, 'n80.7z')),
     source: 'Answer the question in the n80.rom slot, then press Patch.'},
    {name: 'that file used anyway', act: () => page.click('#n80-picked [data-answer="anyway"]'),
     source: 'The files changed since the last patch. Press Patch.'},
    // A look that ends late changes no word beside the download.
    {name: 'patched while the n80.rom slot looks into its file, a look that ends after the patch', act: async () => {
      // The slot's read of its file, held until the patch has run.
      await page.evaluate(() => {
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function held() {
          Blob.prototype.arrayBuffer = read;
          return new Promise((resolve) => {
            window.endLook = () => resolve(read.call(this));
          });
        };
      });
      await pick(page, 'n80', onDisk(kRom));
      await page.waitForFunction(() => typeof window.endLook === 'function');
      const runs = await page.$eval('#result', (result) => Number(result.dataset.runs));
      await page.click('#patch');
      await page.waitForFunction((before) => Number(document.getElementById('result').dataset.runs) > before,
                                 {timeout: 60000}, runs);
      assert.equal((await shownResult(page)).verdict, 'Patched');
      await page.evaluate(() => window.endLook());
      await settled(page);
      assert.ok((await shownResult(page)).offered, 'the download is still offered');
    }, source: 'The program printed:'},
  ];
  for (const step of steps) {
    await t.test(step.name, async () => {
      await step.act();
      await settled(page);
      assert.equal(await page.$eval('#source', (source) => source.textContent), step.source);
    });
  }
  // The step named last works.
  assert.equal((await patchOnPage(opened)).verdict, 'Patched');
  await opened.assertStayedLocal();
}));

test('under the program\'s own line the page says what it read of e8.rom',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const kTaken = 'the program takes 0 to 2000h (8,192 bytes).';
  const cases = [
    {name: 'a length taken', e8: kShort, read: `e8.rom names the length 0123h (291 bytes) in its bytes 5 and 6; ${kTaken}`},
    {name: 'a length of 0', e8: extension(0x2000, 0),
     read: `e8.rom names the length 0000h (0 bytes) in its bytes 5 and 6; ${kTaken}`},
    {name: 'a length one past 2000h', e8: extension(0x2000, 0x2001),
     read: `e8.rom names the length 2001h (8,193 bytes) in its bytes 5 and 6; ${kTaken}`},
    {name: 'a negative length', e8: extension(0x2000, 0xFFFF),
     read: `e8.rom names the length -0001h (-1) in its bytes 5 and 6; ${kTaken}`},
    {name: 'an e8.rom of 1 byte', e8: extension(1, 0),
     read: 'e8.rom has 1 byte: too short to hold a length in its bytes 5 and 6, which the program reads as 0.'},
    {name: 'an e8.rom of 6 bytes', e8: extension(6, 0),
     read: 'e8.rom has 6 bytes: too short to hold a length in its bytes 5 and 6, which the program reads as 0.'},
    {name: 'an empty e8.rom', e8: Buffer.alloc(0),
     read: 'e8.rom has 0 bytes: too short to hold a length in its bytes 5 and 6.'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const native = runNative(hostTool, scratch, {'e8.rom': c.e8, 'n80.rom': kRom});
      const shown = await patchOnPage(opened, {e8: onDisk(c.e8), n80: onDisk(kRom)});
      assert.equal(shown.line, native.line, 'the program\'s own line, as printed');
      assert.equal(await page.$eval('#read', (read) => read.textContent), c.read);
    });
  }
  await opened.assertStayedLocal();
}));

test('at 320 px a refusal stands once on the page', () => withPage(suite, {width: 320}, async (opened) => {
  const {page} = opened;
  const line = 'held.zip holds no file.';
  const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(zip([]), 'held.zip')});
  assert.equal(shown.verdict, 'Not patched');
  const seen = await page.evaluate(() => document.body.innerText);
  assert.equal(seen.split(line).length - 1, 1, `the refusal once in: ${seen}`);
  await opened.assertStayedLocal();
}));

// A phone's coarse pointer. Chromium emulates touch, which its media
// queries follow; the other drivers emulate neither, so there the page's
// own style.css is applied once more with its rules for a coarse pointer
// made to hold for any pointer.
async function coarsePointer(opened, t) {
  const {page} = opened;
  if (opened.engine.can('touch')) {
    await opened.engine.emulateTouch(page);
    assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), true, 'the pointer is coarse');
    return;
  }
  t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.touch}, so the rules of style.css ` +
               'for (pointer: coarse) are applied to its pointer');
  const rules = fs.readFileSync(path.join(site, 'style.css'), 'utf8').replaceAll('(pointer: coarse)', 'all');
  await page.evaluate((text) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    document.adoptedStyleSheets = [sheet];
  }, rules);
}

test('on a coarse pointer every control is at least 44 px high and 8 px from any other',
     (t) => withPage(suite, {width: 360}, async (opened) => {
  const {page} = opened;
  await coarsePointer(opened, t);
  // The controls of each state: those of a page with no file, and the
  // download, then Share beside it, or a question's two answers.
  const states = [['no file yet', 5], ['patched', 6], ['patched, where the browser can share the file', 7],
                  ['asked about a file', 7]];
  for (const [state, count] of states) {
    await t.test(state, async () => {
      if (state === 'patched') assert.equal((await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(kRom)})).verdict, 'Patched');
      if (state.startsWith('patched, where')) {
        await canShareFiles(page);
        assert.equal((await patchOnPage(opened)).verdict, 'Patched');
        assert.equal(await shareShown(page), true, 'Share is shown');
      }
      if (state === 'asked about a file') await pick(page, 'n80', onDisk(k7zRom, 'n80.7z'));
      await settled(page);
      const controls = await page.evaluate(() => [...document.querySelectorAll('input, button, a[href]')]
          .filter((control) => control.getClientRects().length > 0).map((control) => {
            const box = control.getBoundingClientRect();
            return {name: control.id || control.getAttribute('aria-label'), left: box.left, right: box.right,
                    top: box.top, bottom: box.bottom, height: box.height};
          }));
      assert.equal(controls.length, count, JSON.stringify(controls));
      for (const control of controls) assert.ok(control.height >= 44, `${control.name} is ${control.height} px high`);
      for (const [i, one] of controls.entries()) {
        for (const two of controls.slice(i + 1)) {
          const across = Math.max(0, two.left - one.right, one.left - two.right);
          const down = Math.max(0, two.top - one.bottom, one.top - two.bottom);
          assert.ok(Math.hypot(across, down) >= 8, `${one.name} and ${two.name} are ${Math.hypot(across, down)} px apart`);
        }
      }
    });
  }
  await opened.assertStayedLocal();
}));

test('a tap anywhere on a slot\'s card opens its chooser, and a tap on Clear only clears',
     (t) => withPage(suite, {width: 360}, async (opened) => {
  const {page} = opened;
  await coarsePointer(opened, t);
  // A real tap opens a real chooser where the driver can do both.
  const tapped = opened.engine.can('fileChooser') && opened.engine.can('touch');
  if (!tapped) {
    const cannot = [opened.engine.cannot.fileChooser, opened.engine.cannot.touch].filter(Boolean).join(' or ');
    t.diagnostic(`${opened.engine}: its driver cannot ${cannot}, so it cannot tap; each tap is the page's own ` +
                 'click on the element at that point, and the input\'s click, which opens the chooser, is counted');
  }
  // Points on the e8.rom card, as offsets into the box of an element in it
  // (negative: from its right or bottom edge). The label and Clear did as
  // they do now before the card took taps; the rest opened nothing.
  const taps = [
    {name: 'the line under the input', at: '#e8-picked p', dx: 4, dy: 4, opens: true},
    {name: 'the card\'s lower left corner', at: '#e8-slot', dx: 5, dy: -5, opens: true},
    {name: 'the card\'s lower right corner', at: '#e8-slot', dx: -5, dy: -5, opens: true},
    {name: 'the label', at: '#e8-slot label', dx: 4, dy: 4, opens: true},
    {name: 'Clear', at: '[aria-label="Clear e8.rom"]', dx: 8, dy: 8, opens: false},
  ];
  for (const tap of taps) {
    await t.test(tap.name, async () => {
      await pick(page, 'e8', onDisk(kShort, 'before.rom'));
      await settled(page);
      const point = await page.evaluate(({at, dx, dy}) => {
        const box = document.querySelector(at).getBoundingClientRect();
        return {x: dx < 0 ? box.right + dx : box.left + dx, y: dy < 0 ? box.bottom + dy : box.top + dy};
      }, tap);
      await page.evaluate((real) => {
        if (window.inputClicks === undefined) {
          document.getElementById('e8').addEventListener('click', (event) => {
            window.inputClicks += 1;
            if (!real) event.preventDefault();
          });
        }
        window.inputClicks = 0;
      }, tapped);
      if (tapped) {
        const touch = () => page.touchscreen.tap(point.x, point.y);
        if (tap.opens) {
          await opened.engine.chooseFiles(page, touch, [onDisk(kRom, 'tapped.rom')], {timeout: 10000})
              .catch((error) => assert.fail(`no chooser opened: ${error.message}`));
          assert.equal((await shownSlot(page, 'e8')).lines[0], 'tapped.rom is given to the program as e8.rom.');
        } else {
          await touch();
        }
      } else {
        await page.evaluate(({x, y}) => {
          document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true,
                                                                                 clientX: x, clientY: y}));
        }, point);
      }
      await settled(page);
      assert.equal(await page.evaluate(() => window.inputClicks), tap.opens ? 1 : 0, 'clicks on the input');
      const line = (await shownSlot(page, 'e8')).lines[0];
      if (!tap.opens) assert.equal(line, 'No file: the program finds no e8.rom.', 'Clear cleared the slot');
    });
  }
  await opened.assertStayedLocal();
}));

test('the chooser opens on files, greys out no ROM image, and the page still takes a file of any name',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const kTypes = ['application/octet-stream', '.rom', '.bin', '.zip', 'application/zip'];
  const accepts = await page.$$eval('input[type="file"]', (inputs) => inputs.map((input) => ({
    accept: input.getAttribute('accept'), capture: input.hasAttribute('capture')})));
  assert.equal(accepts.length, 2);
  for (const {accept, capture} of accepts) {
    assert.ok(accept !== null, 'the input names the types its chooser offers');
    const types = accept.split(',').map((type) => type.trim().toLowerCase());
    for (const type of kTypes) assert.ok(types.includes(type), `${type} is among ${accept}`);
    assert.deepEqual(types.filter((type) => /^(image|video|audio)\//.test(type)), [], 'no camera or photo library');
    assert.equal(capture, false);
  }
  const taken = [
    {name: 'a text picked', slot: 'e8', file: 'notes.txt', how: 'pick'},
    {name: 'a file with no extension dropped', slot: 'n80', file: 'IMAGE', how: 'drop'},
    {name: 'a picture picked', slot: 'n80', file: 'dump.png', how: 'pick'},
  ];
  for (const c of taken) {
    await t.test(c.name, async () => {
      const file = onDisk(c.slot === 'e8' ? kShort : kRom, c.file);
      if (c.how === 'pick') await pick(page, c.slot, file);
      else await dropOnSlot(page, c.slot, [file]);
      assert.equal((await shownSlot(page, c.slot)).lines[0], `${c.file} is given to the program as ${c.slot}.rom.`);
    });
  }
  const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
  assert.equal((await patchOnPage(opened)).line, native.line);
  await opened.assertStayedLocal();
}));

test('the words fit any device, the checksums and the footer are at the body\'s size, and a renamed download is ' +
     'named', (t) => withPage(suite, {width: 360}, async (opened) => {
  const {page} = opened;
  const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(kRom)});
  assert.equal(shown.verdict, 'Patched');
  await t.test('sizes', async () => {
    const sizes = await page.evaluate(() => {
      const size = (element) => getComputedStyle(element).fontSize;
      return {body: size(document.body), sums: [...document.querySelectorAll('.sums code')].map(size),
              footer: size(document.querySelector('footer'))};
    });
    assert.equal(sizes.sums.length, 9, 'three figures for each slot and for the download');
    assert.deepEqual(sizes.sums, Array(9).fill(sizes.body), 'checksums at the body\'s size');
    assert.equal(sizes.footer, sizes.body, 'the footer at the body\'s size');
  });
  const words = [
    {name: 'where the files stay', at: '.intro', has: 'Your files stay on this device.'},
    {name: 'a download renamed by the browser', at: '#patched .note',
     has: 'saves this one as "n80 (1).rom" or the like: rename it to n80.rom before you put it in place of yours.'},
  ];
  for (const w of words) {
    await t.test(w.name, async () => {
      assert.ok((await page.$eval(w.at, (element) => element.textContent.replace(/\s+/g, ' '))).includes(w.has));
    });
  }
  await t.test('no word of a desktop', async () => {
    assert.doesNotMatch(await page.evaluate(() => document.body.innerText), /computer|desktop/i);
  });
  await t.test('an archive to unpack first', async () => {
    const held = onDisk(zip([{name: 'a/n80.rom', bytes: kRom}, {name: 'b/n80.rom', bytes: kRom}]), 'held.zip');
    await assertRefusedInSlot(page, await patchOnPage(opened, {n80: held}), 'n80',
                              'held.zip holds more than one n80.rom (a/n80.rom, b/n80.rom): unpack it first and pick ' +
                              'the file.');
  });
  await opened.assertStayedLocal();
}));

test('a file refused as it is picked, and a drop not taken, are said in the status line',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  assert.equal(await page.$eval('#status', (status) => status.getAttribute('role')), 'status', 'a live region');
  const cases = [
    {name: 'an archive with no file, picked for n80.rom', act: () => pick(page, 'n80', onDisk(zip([]), 'held.zip')),
     said: 'Refused for the n80.rom slot: held.zip holds no file.'},
    {name: 'a zip of n80.rom alone, picked for e8.rom',
     act: () => pick(page, 'e8', onDisk(zip([{name: 'N80.ROM', bytes: kRom}]), 'n80.zip')),
     said: 'Refused for the e8.rom slot: n80.zip holds no e8.rom, only N80.ROM, the image for the n80.rom slot: ' +
         'pick e8.rom here.'},
    {name: 'two files that no slot is named for, dropped',
     act: () => dropOnSlot(page, 'n80', [onDisk(kRom, 'a.bin'), onDisk(kRom, 'b.bin')]),
     said: kNotPlaced('a.bin and b.bin are')},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await page.evaluate(() => {
        document.getElementById('status').textContent = '';
      });
      await c.act();
      await settled(page);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '', {timeout: 10000})
          .catch(() => assert.fail('nothing was said'));
      assert.equal(await page.$eval('#status', (status) => status.textContent), c.said);
    });
  }
  // A file that is taken says nothing there.
  await pick(page, 'n80', onDisk(kRom));
  await settled(page);
  assert.equal(await page.$eval('#status', (status) => status.textContent), '');
  await opened.assertStayedLocal();
}));

test('a drop refused while a patch runs is noted until the run ends', () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  await pick(page, 'e8', onDisk(kShort));
  await pick(page, 'n80', onDisk(target(0x9000), 'mine.rom'));
  await settled(page);
  const runs = await resultsSoFar(page);
  const during = await page.evaluate(() => {
    document.getElementById('patch').click();
    const dropped = new DataTransfer();
    dropped.items.add(new File([new Uint8Array(0x8000)], 'other.rom'));
    document.getElementById('n80-slot').dispatchEvent(
        new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
    return [...document.querySelectorAll('#n80-picked .refused')].map((note) => note.textContent);
  });
  assert.deepEqual(during, ['Not taken: the slots stay as they are while the patch runs.']);
  await nextResult(page, runs, {timeout: 120000});
  assert.equal((await shownResult(page)).verdict, 'Patched');
  const after = await shownSlot(page, 'n80');
  assert.deepEqual(after.refused, [], 'the note went with the run');
  assert.equal(after.lines[0], 'mine.rom is given to the program as n80.rom.');
  await opened.assertStayedLocal();
}));

test('without JavaScript the page says that it needs it; with it, the form says where files may be dropped',
     async (t) => {
  const kNeeds = 'This page needs JavaScript';
  const seen = (page) => page.evaluate(() => ({
    text: document.body.innerText.replace(/\s+/g, ' '),
    patch: document.getElementById('patch').getClientRects().length > 0,
    inputs: [...document.querySelectorAll('input')].filter((input) => input.getClientRects().length > 0).length,
  }));
  await t.test('JavaScript off', async (sub) => {
    // The drivers of Firefox and WebKit cannot turn it off for one page: a
    // browser of its own is started with it off.
    const perPage = suite.engine.can('scriptPerPage');
    if (!perPage) {
      sub.diagnostic(`${suite.engine}: its driver cannot ${suite.engine.cannot.scriptPerPage}, so a browser of its own ` +
                     'is started with it off');
    }
    const own = perPage ? null : await launchBrowser(suite.engine, {script: false});
    try {
      const page = await (own || suite.browser).newPage();
      if (!own) await suite.engine.turnScriptOff(page);
      const base = /^https?:/.test(suite.where) ? suite.where : pathToFileURL(suite.where + path.sep).href;
      await page.goto(new URL('index.html', base).href, {waitUntil: 'load'});
      assert.equal(await page.evaluate(() => document.getElementById('source').textContent), '',
                   'the script did not run');
      const shown = await seen(page);
      assert.ok(shown.text.includes(kNeeds), shown.text);
      assert.ok(!shown.text.includes('Pick the two files and press Patch.'), 'no step that cannot be taken');
      assert.ok(!shown.text.includes('No patch yet'));
      assert.deepEqual([shown.patch, shown.inputs], [false, 0], 'no control that does nothing');
      await page.close();
    } finally {
      if (own) await own.close();
    }
  });
  await t.test('JavaScript on', () => withPage(suite, {}, async (opened) => {
    const shown = await seen(opened.page);
    assert.ok(!shown.text.includes(kNeeds), shown.text);
    assert.ok(shown.text.includes('Pick the two files and press Patch.'));
    assert.deepEqual([shown.patch, shown.inputs], [true, 2]);
    const hint = await opened.page.$eval('#drop-hint', (p) => ({text: p.textContent.replace(/\s+/g, ' '),
                                                               shown: p.getClientRects().length > 0}));
    assert.equal(hint.shown, true);
    assert.match(hint.text, /drop the file on its slot/);
    assert.match(hint.text, /Two files picked or dropped together go each to its own slot/);
    await opened.assertStayedLocal();
  }));
});

test('two files dropped or picked together go each to the slot of its name, or the slot names those it could not ' +
     'place', (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const kNone = (name) => `No file: the program finds no ${name}.`;
  const given = (what, name) => `${what} is given to the program as ${name}.`;
  const kE8Zip = zip([{name: 'roms/e8.rom', bytes: kShort}]);
  const cases = [
    {name: 'e8.rom and n80.rom dropped on the e8.rom slot', how: 'drop', on: 'e8',
     files: [['e8.rom', kShort], ['n80.rom', kRom]], e8: given('e8.rom', 'e8.rom'), n80: given('n80.rom', 'n80.rom'),
     patches: {e8: kShort, n80: kRom}},
    {name: 'N80.ROM and E8.ROM dropped on the n80.rom slot', how: 'drop', on: 'n80',
     files: [['N80.ROM', kRom], ['E8.ROM', kShort]], e8: given('E8.ROM', 'e8.rom'), n80: given('N80.ROM', 'n80.rom'),
     patches: {e8: kShort, n80: kRom}},
    {name: 'e8.zip and n80.rom dropped', how: 'drop', on: 'n80', files: [['e8.zip', kE8Zip], ['n80.rom', kRom]],
     e8: given('roms/e8.rom in e8.zip', 'e8.rom'), n80: given('n80.rom', 'n80.rom'), patches: {e8: kShort, n80: kRom}},
    {name: 'e8.rom and n80.rom picked together in the n80.rom chooser', how: 'pick', on: 'n80',
     files: [['e8.rom', kShort], ['n80.rom', kRom]], e8: given('e8.rom', 'e8.rom'), n80: given('n80.rom', 'n80.rom'),
     patches: {e8: kShort, n80: kRom}},
    {name: 'e8.rom and a file named for no slot, picked together in the e8.rom chooser', how: 'pick', on: 'e8',
     files: [['e8.rom', kShort], ['dump.bin', kRom]], e8: given('e8.rom', 'e8.rom'), n80: kNone('n80.rom'),
     refused: {e8: [kNotPlaced('dump.bin is')]}},
    {name: 'n80.rom and a file named for no slot, picked together in the e8.rom chooser', how: 'pick', on: 'e8',
     files: [['n80.rom', kRom], ['other.bin', kShort]], e8: kNone('e8.rom'), n80: given('n80.rom', 'n80.rom'),
     refused: {e8: [kNotPlaced('other.bin is')]}},
    {name: 'two files for the e8.rom slot, dropped on the n80.rom slot', how: 'drop', on: 'n80',
     files: [['e8.rom', kShort], ['E8.ROM', kShort]], e8: kNone('e8.rom'), n80: kNone('n80.rom'),
     refused: {n80: [kNotPlaced('e8.rom and E8.ROM are')]}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      for (const slot of ['e8', 'n80']) await page.click(`[data-clears="${slot}"]`);
      const files = c.files.map(([name, bytes]) => onDisk(bytes, name));
      if (c.how === 'drop') await dropOnSlot(page, c.on, files);
      else await pick(page, c.on, files);
      await settled(page);
      for (const slot of ['e8', 'n80']) {
        const shown = await shownSlot(page, slot);
        assert.equal(shown.lines[0], c[slot], `the ${slot}.rom slot`);
        assert.deepEqual(shown.refused, (c.refused && c.refused[slot]) || [], `the ${slot}.rom slot's notes`);
      }
      // Each input holds what its slot shows, one file at most.
      assert.deepEqual(await page.evaluate(() => ['e8', 'n80'].map((id) => document.getElementById(id).files.length)),
                       [c.e8 === kNone('e8.rom') ? 0 : 1, c.n80 === kNone('n80.rom') ? 0 : 1]);
      if (c.patches) {
        const native = runNative(hostTool, scratch, {'e8.rom': c.patches.e8, 'n80.rom': c.patches.n80});
        const shown = await patchOnPage(opened);
        assert.equal(shown.line, native.line);
        const download = await opened.download(() => page.click('#download'));
        assert.ok(download.bytes.equals(native.n80), 'the download is made from the files as placed');
      }
    });
  }
  await opened.assertStayedLocal();
}));
