// Drives the rompatch page in headless Chromium through puppeteer-core: opens
// it, picks files, patches, and takes the download. For the page's test and
// its benchmark.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {pathToFileURL} = require('node:url');

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (error) {
  throw new Error(`puppeteer-core is missing: run "npm ci" in ${path.resolve(__dirname, '../..')} (${error.message})`);
}

// ROMPATCH_CHROMIUM, or the first Chromium on PATH.
function findChromium() {
  if (process.env.ROMPATCH_CHROMIUM) return process.env.ROMPATCH_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const program = path.join(folder, name);
      try {
        fs.accessSync(program, fs.constants.X_OK);
        return program;
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error('Chromium is not on PATH (Debian: chromium); ROMPATCH_CHROMIUM may name it');
}

// Chromium with its default settings. It starts as root only without its sandbox.
async function launchBrowser() {
  const executablePath = findChromium();
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await puppeteer.launch({executablePath, headless: true, args: asRoot ? ['--no-sandbox'] : []});
  // Downloads go to a folder each page names, under names that Chromium picks
  // (the suggested name is reported apart), so that none is renamed "n80 (1).rom".
  browser.downloads = await browser.target().createCDPSession();
  return browser;
}

// For a suite of node:test: one browser for all its tests, and its scratch
// folder removed after them. The browser is `held.browser` once they run.
function browserForSuite(scratch) {
  const {after, before} = require('node:test');
  const held = {browser: null};
  before(async () => {
    held.browser = await launchBrowser();
  });
  after(async () => {
    if (held.browser) await held.browser.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  });
  return held;
}

// The page at `where`, a folder (opened from disk) or an http URL, with a
// record of every request it makes and every error it reports.
async function openPage(browser, where, {downloads, width = 1000} = {}) {
  const base = /^https?:/.test(where) ? where : pathToFileURL(where + path.sep).href;
  const page = await browser.newPage();
  await page.setViewport({width, height: 800});
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  fs.mkdirSync(downloads, {recursive: true});
  await browser.downloads.send('Browser.setDownloadBehavior',
                               {behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true});
  const response = await page.goto(new URL('index.html', base).href, {waitUntil: 'load'});
  if (response && !response.ok()) throw new Error(`${base}: ${response.status()}`);

  return {
    page,
    base,
    // The download that `trigger` starts: its suggested name and its bytes.
    download(trigger) {
      const session = browser.downloads;
      const done = new Promise((resolve, reject) => {
        let name = null;
        const begin = (event) => {
          name = event.suggestedFilename;
        };
        const progress = (event) => {
          if (event.state === 'inProgress') return;
          session.off('Browser.downloadWillBegin', begin);
          session.off('Browser.downloadProgress', progress);
          if (event.state === 'completed') {
            resolve({name, bytes: fs.readFileSync(path.join(downloads, event.guid))});
          } else {
            reject(new Error(`download ${event.state}`));
          }
        };
        session.on('Browser.downloadWillBegin', begin);
        session.on('Browser.downloadProgress', progress);
      });
      return trigger().then(() => done);
    },
    // Nothing left the page's own files, and nothing went wrong in it.
    assertStayedLocal() {
      const foreign = requests.filter((url) => !url.startsWith(base) && !/^(data|blob):/.test(url));
      if (foreign.length > 0 || errors.length > 0) {
        throw new Error(`requests beyond ${base}: ${JSON.stringify(foreign)}; errors: ${JSON.stringify(errors)}`);
      }
      if (!requests.some((url) => url.startsWith(base))) throw new Error('no request seen at all');
    },
  };
}

// Fills the slots (a path picks that file, null empties the slot, a missing
// key leaves it as it is), patches once the slots have settled, and reads
// what the page shows. Patch is clicked, or `press` names the key that
// presses the focused button.
async function patchOnPage(opened, {e8, n80, press} = {}) {
  const {page} = opened;
  for (const [slot, file] of Object.entries({e8, n80})) {
    if (file === undefined) continue;
    if (file === null) {
      await page.click(`[data-clears="${slot}"]`);
    } else {
      await (await page.$(`#${slot}`)).uploadFile(file);
    }
  }
  await settled(page);
  const runs = await page.$eval('#result', (result) => Number(result.dataset.runs));
  if (press) {
    await page.keyboard.press(press);
  } else {
    await page.click('#patch');
  }
  await page.waitForFunction((before) => Number(document.getElementById('result').dataset.runs) > before,
                             {timeout: 60000}, runs);
  return shownResult(page);
}

// Every slot has shown what its file holds: nothing on the page moves any
// more, so that a click or a drop lands where it was aimed.
function settled(page) {
  return page.waitForFunction(
      () => ![...document.querySelectorAll('.picked')].some((picked) => picked.getAttribute('aria-busy') === 'true'),
      {timeout: 60000});
}

// What the result region shows now.
function shownResult(page) {
  return page.evaluate(() => {
    // An element that the page lacks reads as null, so that a check fails on what it checks.
    const text = (id) => (document.getElementById(id) ? document.getElementById(id).textContent : null);
    const figures = [...document.querySelectorAll('#patched-sums dd')].map((dd) => dd.textContent);
    return {
      verdict: text('verdict'),
      line: text('line'),
      failed: document.getElementById('result').classList.contains('failed'),
      madeFrom: text('made-from'),
      summary: text('summary'),
      growth: !document.getElementById('growth') || document.getElementById('growth').hidden ? null : text('growth'),
      offered: !document.getElementById('patched').hidden && document.getElementById('download').hasAttribute('href'),
      figures: figures.length === 3 ? {size: figures[0], crc32: figures[1], sha1: figures[2]} : null,
    };
  });
}

// What a slot says of its file once the page has looked into it: the lines
// it shows, and the figures (size, CRC32, SHA-1) where it gives them.
async function shownSlot(page, slot) {
  await settled(page);
  return page.evaluate((id) => {
    const picked = document.getElementById(`${id}-picked`);
    const figures = [...picked.querySelectorAll('dd')].map((dd) => dd.textContent);
    return {
      lines: [...picked.querySelectorAll('p')].map((p) => p.textContent),
      refused: [...picked.querySelectorAll('.refused')].map((p) => p.textContent),
      figures: figures.length === 3 ? {size: figures[0], crc32: figures[1], sha1: figures[2]} : null,
    };
  }, slot);
}

// Files dropped on a slot as a user drops them from a file manager: through
// the browser's own drag and drop, so that a folder arrives as a folder. A
// drop lands where the slot is: once every slot has shown what it holds,
// so that no slot grows under the pointer between aiming and dropping.
async function dropOnSlot(page, slot, paths) {
  await settled(page);
  const session = await page.createCDPSession();
  const box = await (await page.$(`#${slot}-slot label`)).boundingBox();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', {type, x: box.x + 4, y: box.y + 4, data});
  }
  await session.detach();
}

// CSS media features as a user's system sets them, forced colours among them.
// They hold for as long as the session that set them, so each page keeps one.
const mediaSessions = new WeakMap();
async function emulateMedia(page, features) {
  if (!mediaSessions.has(page)) mediaSessions.set(page, await page.createCDPSession());
  await mediaSessions.get(page).send('Emulation.setEmulatedMedia', {features});
}

// The folder on http://127.0.0.1 at a free port, until close().
function serveFolder(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://host').pathname).replace(/^\/+/, '');
    const file = path.join(folder, name || 'index.html');
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done))});
    });
  });
}

module.exports = {browserForSuite, dropOnSlot, emulateMedia, launchBrowser, openPage, patchOnPage, serveFolder, shownResult, shownSlot};
