// The page on a phone's screen, in the engine and from the origin that
// ROMPATCH_ENGINE and ROMPATCH_ORIGIN name (see page_test.js): at 390x844
// and 360x740 (pixel ratio 3) and 320x640 (pixel ratio 2) a user taps each
// slot for its file, finds Patch in view without a long scroll, taps it, and
// then has the status, the verdict and the download in view, the focus on
// the outcome, a page of about two screens at most at 360x740 and nothing
// to scroll sideways; the download holds the bytes of a native build of
// the tool run on the same files. Chromium emulates each phone; Firefox's
// driver sets its viewport; WebKit shows the page in a frame of the phone's
// size (see browsers/page_driver.js).
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch node tests/page/phone_test.js
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {test} = require('node:test');

const {axeViolations} = require('./axe');
const {extension, target} = require('./images');
const {nextResult, pageSuite, resultsSoFar, settled, withPage} = require('./fixture');
const {runNative} = require('./native_tool');
const {canShareFiles} = require('./share_stub');
const {scrolled, shownSlot} = require('../../browsers/page_driver');

const {hostTool, onDisk, scratch, suite} = pageSuite('rompatch-phone-', __filename);

const kPhones = [
  {width: 390, height: 844, scale: 3},
  {width: 360, height: 740, scale: 3, screensAfterPatch: 2},
  {width: 320, height: 640, scale: 2},
];

// Where an element is in the viewport, in CSS px.
const rectOf = (page, selector) => page.$eval(selector, (element) => {
  const box = element.getBoundingClientRect();
  return {top: Math.round(box.top), bottom: Math.round(box.bottom), left: Math.round(box.left),
          right: Math.round(box.right), x: box.left + box.width / 2, y: box.top + box.height / 2};
});
const inView = (rect, viewport) => rect.bottom > rect.top && rect.top >= 0 && rect.bottom <= viewport.height &&
                                   rect.left >= 0 && rect.right <= viewport.width;

const viewportOf = (page) => page.evaluate(() => ({
  width: window.innerWidth, height: window.innerHeight, scrollY: Math.round(window.scrollY),
  length: document.documentElement.scrollHeight, wide: document.documentElement.scrollWidth,
}));

// A tap on the element's middle: a touch where the driver has one, else
// the driver's click there, which the run says once.
let saidNoTouch = false;
async function tap(opened, selector, t) {
  const {page, engine} = opened;
  if (!engine.can('touchTap')) {
    if (!saidNoTouch) {
      t.diagnostic(`${engine}: its driver cannot ${engine.cannot.touchTap}, so each tap is its click on the ` +
                   'element\'s middle');
      saidNoTouch = true;
    }
    await page.click(selector);
    return;
  }
  const {x, y} = await rectOf(page, selector);
  await page.touchscreen.tap(x, y);
}

// A file for a slot, picked as a phone's user picks it: a tap on the slot's
// label opens its chooser, which takes the file. Where the driver shows no
// chooser the slot's input takes the file from the driver instead.
async function pickByTap(opened, slot, file, t) {
  const {page, engine} = opened;
  if (engine.can('fileChooser')) {
    await engine.chooseFiles(page, () => tap(opened, `#${slot}-slot label`, t), [file], {timeout: 10000});
  } else {
    t.diagnostic(`${engine}: its driver cannot ${engine.cannot.fileChooser}, so the ${slot}.rom slot's input takes ` +
                 'the file from the driver, where a tap would open the chooser');
    await (await page.$(`#${slot}`)).uploadFile(file);
  }
  await settled(page);
  assert.equal((await shownSlot(page, slot)).lines[0], `${path.basename(file)} is given to the program as ${slot}.rom.`);
}

const e8 = extension(0x2000, 0x0123);
const n80 = target(0x8000);

// Each phone with a browser that cannot share files, and with one that can
// (as Chrome on Android can), where Share stands beside the download.
for (const [phone, sharing] of kPhones.flatMap((each) => [[each, false], [each, true]])) {
  test(`on a phone of ${phone.width}x${phone.height} at ${phone.scale}x${sharing ? ' that can share files' : ''}, ` +
       'files tapped in, Patch tapped, and the outcome in view', async (t) => {
    if (suite.engine.phoneShown) t.diagnostic(`${suite.engine}: ${suite.engine.phoneShown}`);
    await withPage(suite, {phone}, async (opened) => {
      const {page} = opened;
      const figures = [];
      // The page asks whether it can share as it offers the patched image.
      if (sharing) await canShareFiles(page);
      const native = runNative(hostTool, scratch, {'e8.rom': e8, 'n80.rom': n80});
      assert.equal(native.status, 0, native.line);
      const viewport = await viewportOf(page);
      assert.equal(viewport.width, phone.width, 'the page is as wide as the phone');
      assert.equal(viewport.height, phone.height, 'and as high');

      await t.test('both files picked by taps', async (sub) => {
        await pickByTap(opened, 'e8', onDisk(e8, 'e8.rom'), sub);
        await pickByTap(opened, 'n80', onDisk(n80, 'n80.rom'), sub);
      });

      await t.test('Patch in view once both files are picked, with no scroll', async () => {
        const now = await viewportOf(page);
        const patch = await rectOf(page, '#patch');
        figures.push(`Patch at ${patch.top + now.scrollY}-${patch.bottom + now.scrollY} of ${now.height}`);
        assert.equal(now.scrollY, 0, 'the page has not scrolled');
        assert.ok(inView(patch, now), `Patch at ${JSON.stringify(patch)} in ${JSON.stringify(now)}`);
        assert.ok(now.wide <= now.width, `the page is ${now.wide} px wide in ${now.width} px`);
      });

      await t.test('Patch tapped: the status, the verdict and the download in view, and the focus on the outcome',
                   async (sub) => {
        // A user who cannot see Patch scrolls until it shows at the bottom edge.
        if (!inView(await rectOf(page, '#patch'), await viewportOf(page))) {
          await page.$eval('#patch', (patch) => patch.scrollIntoView({block: 'end'}));
        }
        const runs = await resultsSoFar(page);
        await tap(opened, '#patch', sub);
        await nextResult(page, runs);
        await scrolled(page);
        const now = await viewportOf(page);
        const seen = {};
        const outcome = [['status', '#status'], ['verdict', '#verdict'], ['download', '#download']];
        if (sharing) outcome.push(['Share button', '#share']);
        for (const [name, selector] of outcome) {
          seen[name] = await rectOf(page, selector);
        }
        figures.push(`after Patch at scroll ${now.scrollY}: ` + Object.entries(seen).map(([name, rect]) =>
          `${name} ${rect.top}-${rect.bottom}`).join(', ') + `; the page ${now.length} px long`);
        assert.equal(await page.$eval('#status', (status) => status.textContent), 'Patched: the download is ready.');
        assert.equal(await page.$eval('#verdict', (verdict) => verdict.textContent), 'Patched');
        for (const [name, rect] of Object.entries(seen)) {
          assert.ok(inView(rect, now), `the ${name} at ${JSON.stringify(rect)} in ${JSON.stringify(now)}`);
        }
        const focused = await page.evaluate(() => {
          const element = document.activeElement;
          return {id: element.id, inOutcome: element.closest('#result') !== null || element.id === 'status'};
        });
        assert.ok(focused.inOutcome, `the focus went to the outcome, not to #${focused.id}`);
        assert.ok(inView(await rectOf(page, `#${focused.id}`), now), `the focused #${focused.id} is in view`);
      });

      await t.test('the page after the patch: no sideways scroll, and within two screens where a phone asks it',
                   async () => {
        const now = await viewportOf(page);
        figures.push(`${(now.length / now.height).toFixed(2)} screens long`);
        assert.ok(now.wide <= now.width, `the page is ${now.wide} px wide in ${now.width} px`);
        if (phone.screensAfterPatch) {
          assert.ok(now.length <= phone.screensAfterPatch * now.height,
                    `the page is ${now.length} px long, over ${phone.screensAfterPatch} screens of ${now.height} px`);
        }
      });

      // Tapped where Patch left it: a link out of view takes no tap.
      await t.test('the download, tapped where it shows, holds the native tool\'s bytes', async (sub) => {
        let timer;
        const none = new Promise((resolve, reject) => {
          timer = setTimeout(() => reject(new Error('no download came of the tap')), 15000);
        });
        const download = await Promise.race([opened.download(() => tap(opened, '#download', sub)), none])
            .finally(() => clearTimeout(timer));
        assert.equal(download.name, 'n80.rom');
        assert.ok(download.bytes.equals(native.n80), 'the download holds the bytes that the native tool wrote');
      });

      t.diagnostic(`${suite.engine} ${phone.width}x${phone.height}: ${figures.join('; ')}`);
      await opened.assertStayedLocal();
      // The page as a phone shows it, its folds among them, by axe-core's
      // rules (whose look at the style sheet the page's policy refuses, as
      // it refuses every fetch: so after the page's own requests are seen).
      await t.test('axe-core finds nothing in the patched page', async () => {
        assert.deepEqual(await axeViolations(page), []);
      });
    });
  });
}

// With less motion asked for, the outcome is in view as the run ends, with
// no smooth scroll: seen in the task that shows it.
test('with reduced motion the outcome is in view at once on a phone of 320x640', async (t) => {
  if (!suite.engine.can('mediaFeatures')) {
    t.skip(`${suite.engine}: its driver cannot ${suite.engine.cannot.mediaFeatures}, so the page cannot be asked ` +
           'for less motion');
    return;
  }
  await withPage(suite, {phone: kPhones[2]}, async (opened) => {
    const {page} = opened;
    await opened.engine.emulateMedia(page, [{name: 'prefers-reduced-motion', value: 'reduce'}]);
    await pickByTap(opened, 'e8', onDisk(e8, 'e8.rom'), t);
    await pickByTap(opened, 'n80', onDisk(n80, 'n80.rom'), t);
    await page.evaluate(() => {
      const result = document.getElementById('result');
      new MutationObserver((changes, observer) => {
        observer.disconnect();
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        window.seenAtOnce = {status: box('status').top, download: box('download').bottom, height: window.innerHeight};
      }).observe(result, {attributes: true, attributeFilter: ['data-runs']});
    });
    await tap(opened, '#patch', t);
    await page.waitForFunction(() => window.seenAtOnce !== undefined, {timeout: 60000});
    const seen = await page.evaluate(() => window.seenAtOnce);
    assert.ok(seen.status >= 0 && seen.download <= seen.height, `at once: ${JSON.stringify(seen)}`);
    await opened.assertStayedLocal();
  });
});
