// The page in a real browser: Chromium, headless, with its default settings,
// the page opened from disk and served over http. Each case patches through
// the page and is compared with a native build of the tool run on the same two
// files in a scratch folder: the line shown, and the bytes downloaded.
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch node tests/browser/page_test.js
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, test} = require('node:test');

const {extension, target} = require('./images');
const {launchBrowser, openPage, patchOnPage, serveFolder} = require('./page_driver');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; see the top of ${__filename}`);
  return value;
}

const site = path.resolve(setting('ROMPATCH_SITE'));
const hostTool = path.resolve(setting('ROMPATCH_HOST_TOOL'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-page-'));
const screenshots = process.env.ROMPATCH_SCREENSHOTS || path.join(scratch, 'screenshots');
fs.mkdirSync(screenshots, {recursive: true});

// The native tool on `files` (name to bytes; null leaves the file out).
function runNative(files) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const [name, bytes] of Object.entries(files)) {
    if (bytes !== null) fs.writeFileSync(path.join(dir, name), bytes);
  }
  const run = childProcess.spawnSync(hostTool, [], {cwd: dir});
  assert.equal(run.error, undefined, `${hostTool} did not run`);
  const n80 = path.join(dir, 'n80.rom');
  return {line: run.stdout.toString('latin1'), status: run.status, n80: fs.existsSync(n80) ? fs.readFileSync(n80) : null};
}

// The two files as a user picks them: under names of their own.
let picks = 0;
function pickable(bytes, kind) {
  if (bytes === null) return null;
  const file = path.join(scratch, `picked-${++picks}.${kind}`);
  fs.writeFileSync(file, bytes);
  return file;
}

const kRom = target(0x8000);
const kCases = [
  {name: 'length 0 from a 3-byte file', e8: extension(3, 0), n80: kRom, patched: true},
  {name: 'length 0123h', e8: extension(0x2000, 0x0123), n80: kRom, patched: true},
  {name: 'a full 2000h image', e8: extension(0x2000, 0x2000), n80: kRom, patched: true, screenshot: 'success'},
  {name: 'a target shorter than 6000h', e8: extension(0x2000, 0x0123), n80: target(0x100), patched: true},
  {name: 'a target of 64 MiB', e8: extension(0x2000, 0x2000), n80: target(64 * 1024 * 1024), patched: true},
  {name: 'an empty e8.rom', e8: Buffer.alloc(0), n80: kRom, patched: false},
  {name: 'an invalid length', e8: extension(0x2000, 0x2001), n80: kRom, patched: false, screenshot: 'failure'},
  {name: 'an empty extension slot', e8: null, n80: kRom, patched: false},
  {name: 'an empty ROM image slot', e8: extension(0x2000, 0x0123), n80: null, patched: false},
  {name: 'length 0123h again, after failures', e8: extension(0x2000, 0x0123), n80: target(0x9000), patched: true},
];

// One case through the page, checked against the native tool.
async function checkCase(opened, c) {
  const native = runNative({'e8.rom': c.e8, 'n80.rom': c.n80});
  assert.equal(native.status, c.patched ? 0 : 1, `the native tool: ${native.line}`);
  const shown = await patchOnPage(opened, {e8: pickable(c.e8, 'bin'), n80: pickable(c.n80, 'img')});

  assert.equal(shown.line + '\n', native.line);
  assert.equal(shown.failed, !c.patched);
  assert.equal(shown.offered, c.patched, 'a download is offered on success alone');
  if (!c.patched) return;
  const end = /6000H-([0-9A-F]{4})/.exec(native.line)[1];
  assert.match(shown.summary, end === '6000' ? /^Copied nothing/ : new RegExp(`to 6000H-${end}\\b`));
  const download = await opened.download(() => opened.page.click('#download'));
  assert.equal(download.name, 'n80.rom');
  assert.ok(download.bytes.equals(native.n80), 'the download holds the bytes that the native tool wrote');
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

test('opened from disk: every case as the native tool has it, one page load', async (t) => {
  const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
  await opened.page.evaluate(() => {
    window.loadedOnce = true;
  });
  for (const c of kCases) {
    await t.test(c.name, async () => {
      await checkCase(opened, c);
      if (c.screenshot) {
        await opened.page.screenshot({path: path.join(screenshots, `page-${c.screenshot}.png`), fullPage: true});
      }
    });
  }
  assert.equal(await opened.page.evaluate(() => window.loadedOnce), true, 'the page was not reloaded');
  opened.assertStayedLocal();
  await opened.page.close();
});

test('a file too large for the page gives a line, and the page goes on', async () => {
  const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
  const huge = path.join(scratch, 'huge.img');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 256 * 1024 * 1024 + 1);  // sparse: no disk space taken
  const shown = await patchOnPage(opened, {e8: pickable(extension(0x2000, 0x0123), 'bin'), n80: huge});

  assert.equal(shown.failed, true);
  assert.match(shown.line, /^huge\.img is too large for this page/);
  assert.equal(shown.offered, false);
  await checkCase(opened, kCases[1]);
  opened.assertStayedLocal();
  await opened.page.close();
});

test('served over http from 127.0.0.1', async () => {
  const server = await serveFolder(site);
  try {
    const opened = await openPage(browser, server.url, {downloads: path.join(scratch, 'downloads')});
    await checkCase(opened, kCases[2]);
    await checkCase(opened, kCases[7]);
    opened.assertStayedLocal();
    await opened.page.close();
  } finally {
    await server.close();
  }
});

test('files dropped on the slots, whatever their names', async () => {
  const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
  const c = kCases[1];
  const native = runNative({'e8.rom': c.e8, 'n80.rom': c.n80});
  const drop = (slot, name, bytes) => opened.page.evaluate((id, fileName, base64) => {
    const dropped = new DataTransfer();
    dropped.items.add(new File([Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0))], fileName));
    document.getElementById(id).closest('.slot').dispatchEvent(
        new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
  }, slot, name, bytes.toString('base64'));
  // Each the other way round, to show that the slot decides the name.
  await drop('e8', 'n80.rom', c.e8);
  await drop('n80', 'e8.rom', c.n80);
  const shown = await patchOnPage(opened);

  assert.equal(shown.line + '\n', native.line);
  const download = await opened.download(() => opened.page.click('#download'));
  assert.ok(download.bytes.equals(native.n80));
  opened.assertStayedLocal();
  await opened.page.close();
});

test('with the keyboard alone, at phone width', async () => {
  const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads'), width: 360});
  const {page} = opened;
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return {id: element.id, label: element.labels && element.labels.length > 0 ? element.labels[0].textContent : ''};
  });
  const choose = async (file) => {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.keyboard.press('Space')]);
    await chooser.accept([file]);
  };
  const c = kCases[1];
  const native = runNative({'e8.rom': c.e8, 'n80.rom': c.n80});

  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), {id: 'e8', label: 'Extension image (e8.rom)'});
  await choose(pickable(c.e8, 'bin'));
  await page.keyboard.press('Tab');  // past the slot's Clear button
  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), {id: 'n80', label: 'ROM image (n80.rom)'});
  await choose(pickable(c.n80, 'img'));
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal((await focused()).id, 'patch');
  const shown = await patchOnPage(opened, {press: 'Enter'});
  assert.equal(shown.line + '\n', native.line);
  // The download link comes next, and the page fits the phone's width.
  await page.keyboard.press('Tab');
  assert.equal((await focused()).id, 'download');
  const download = await opened.download(() => page.keyboard.press('Enter'));
  assert.ok(download.bytes.equals(native.n80));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
            'nothing sticks out at the side');
  opened.assertStayedLocal();
  await page.close();
});
