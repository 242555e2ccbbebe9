// Drives the rompatch page in a browser engine: Chromium and Firefox through
// puppeteer-core (DevTools and WebDriver BiDi), WebKit through WebDriver.
// Opens the page, picks files, patches, and takes the download. For the
// page's tests and its benchmark. What differs between the engines is each
// one's interface, browsers/<engine>.js, picked here by its name.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {pathToFileURL} = require('node:url');

const {DriverCannot} = require('./engine_interface');
const {kEngines} = require('./engines');

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (error) {
  throw new Error(`puppeteer-core is missing: run "npm ci" in ${path.resolve(__dirname, '..')} (${error.message})`);
}

// The engine's program: its setting, or the first of its names on PATH.
function findProgram(engine) {
  const known = kEngines[engine];
  if (!known) throw new Error(`no engine ${engine}: one of ${Object.keys(kEngines).join(', ')}`);
  if (process.env[known.setting]) return process.env[known.setting];
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of known.programs) {
      const program = path.join(folder, name);
      try {
        fs.accessSync(program, fs.constants.X_OK);
        return program;
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error(`${known.programs[0]} is not on PATH (Debian: ${known.debian}); ${known.setting} may name it`);
}

// The engine that ROMPATCH_ENGINE names, Chromium by default.
const engineOfRun = () => process.env.ROMPATCH_ENGINE || 'chromium';

// The interface of the engine that `name` names (browsers/<name>.js), one of
// those of engines.json.
function engineNamed(name) {
  if (!Object.hasOwn(kEngines, name)) throw new Error(`no engine ${name}: one of ${Object.keys(kEngines).join(', ')}`);
  return require(`./${name}`);
}

// A browser of `engine` (a name or an interface) with its default settings,
// or with its system's colour scheme dark (`dark`), or with JavaScript off
// for its pages (`script: false`), where its interface takes them as it
// starts. Its `engine` is the interface.
async function launchBrowser(engine = engineOfRun(), {dark = false, script = true} = {}) {
  const chosen = typeof engine === 'string' ? engineNamed(engine) : engine;
  const browser = await chosen.launch(puppeteer, findProgram(chosen.name), {dark, script});
  browser.engine = chosen;
  return browser;
}

// Where a suite opens the page, as ROMPATCH_ORIGIN says: one of the
// engine's origins in engines.json.
const originOfRun = () => process.env.ROMPATCH_ORIGIN || 'disk';

// For a suite of node:test: one browser for all its tests, the site where
// they open it, and its scratch folder (`held.scratch`) removed after them.
// The browser is `held.browser` and the site `held.where` once they run.
function browserForSuite(scratch, site) {
  const {after, before} = require('node:test');
  // The engine's interface from the start, so that a suite may ask it as
  // it defines its tests; an engine that engines.json lacks fails them all.
  const known = Object.hasOwn(kEngines, engineOfRun());
  const held = {browser: null, where: null, server: null, engine: known ? engineNamed(engineOfRun()) : null,
                origin: originOfRun(), scratch};
  before(async () => {
    if (!known) engineNamed(engineOfRun());
    const {origins} = kEngines[held.engine.name];
    if (!origins.includes(held.origin)) {
      throw new Error(`${held.engine} opens the page from ${origins.join(', ') || 'nowhere'}, not from ${held.origin}`);
    }
    held.browser = await launchBrowser(held.engine);
    if (held.origin === 'disk') {
      held.where = site;
    } else {
      held.server = await serveFolder(site, held.origin === 'http-name' ? 'rompatch.test' : '127.0.0.1');
      held.where = held.server.url;
    }
  });
  after(async () => {
    if (held.browser) await held.browser.close();
    if (held.server) await held.server.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  });
  return held;
}

// The window for the page: `width` wide, or a phone's (`phone`: width,
// height and pixel ratio), as the engine shows one (see showAsPhone).
function setWindow(page, engine, {width, phone}) {
  return phone === null ? page.setViewport({width, height: 800}) : engine.showAsPhone(page, phone);
}

// The page at `where`, a folder (opened from disk) or an http URL, with a
// record of every request it makes and every error it reports. It is opened
// as the folder's index.html, or as the file that `file` names ('' for the
// folder itself). `beforeLoad` runs in the page ahead of its own scripts,
// where the driver can do that. `phone` opens it on a phone's screen (see
// setWindow).
async function openPage(browser, where, {downloads, width = 1000, file = 'index.html', beforeLoad = null,
                                         phone = null} = {}) {
  const base = /^https?:/.test(where) ? where : pathToFileURL(where + path.sep).href;
  const page = await browser.newPage();
  const {engine} = browser;
  pageEngines.set(page, engine);
  if (beforeLoad) {
    try {
      await engine.beforeLoad(page, beforeLoad);
    } catch (error) {
      await page.close();
      throw error;
    }
  }
  await setWindow(page, engine, {width, phone});
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  // Firefox asks the origin for favicon.ico by itself when a reload or Back
  // shows the page again, whatever icon the page names, and drops that fetch
  // when the page goes on: the browser's request, not the page's. It is still
  // held to the page's origin with every other request below.
  const browsersOwnIcon = new URL('favicon.ico', base).href;
  page.on('requestfailed', (request) => {
    if (request.url() !== browsersOwnIcon) errors.push(`request failed: ${request.url()}`);
  });
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  fs.mkdirSync(downloads, {recursive: true});
  await engine.readyPage(browser, page, downloads);
  const address = new URL(file, base).href;
  const response = phone === null ? await page.goto(address, {waitUntil: 'load'}) :
                                    await engine.openAsPhone(page, address, downloads, phone);
  if (response && !response.ok()) throw new Error(`${base}: ${response.status()}`);
  await engine.loaded(page);

  return {
    page,
    base,
    engine,
    // The page loaded again, and recorded again where the driver reports
    // nothing: what such a driver recorded of an earlier load goes with it.
    async reload() {
      await page.reload();
      await engine.loaded(page);
    },
    // The page at `href` once loaded, after a navigation that the page
    // made itself (a form sent, a redirect): recorded again where the
    // driver reports nothing.
    async arrived(href) {
      await page.waitForFunction((to) => location.href === to && document.readyState === 'complete',
                                 {timeout: 20000}, href);
      await engine.loaded(page);
    },
    // The download that `trigger` starts: its suggested name and its bytes.
    download: (trigger) => engine.download(browser, page, downloads, trigger),
    // Nothing left the page's own files, and nothing went wrong in it.
    async assertStayedLocal() {
      const seen = {requests: [...requests], errors: [...errors]};
      // What the page loaded and met, where the driver reports none of it.
      const recorded = await engine.recorded(page);
      seen.requests.push(...recorded.requests);
      seen.errors.push(...recorded.errors);
      const foreign = seen.requests.filter((url) => !url.startsWith(base) && !/^(data|blob|about):/.test(url));
      if (foreign.length > 0 || seen.errors.length > 0) {
        throw new Error(`requests beyond ${base}: ${JSON.stringify(foreign)}; errors: ${JSON.stringify(seen.errors)}`);
      }
      if (!seen.requests.some((url) => url.startsWith(base))) throw new Error('no request seen at all');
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
      await pick(page, slot, file);
    }
  }
  // The outcome of a run before may still be scrolling into view: a click
  // aimed at Patch meanwhile lands where Patch was.
  await settled(page);
  await scrolled(page);
  const runs = await resultsSoFar(page);
  if (press) {
    await page.keyboard.press(press);
  } else {
    await page.click('#patch');
  }
  await nextResult(page, runs);
  await scrolled(page);
  return shownResult(page);
}

// How many results the page has shown so far (its result's count of runs),
// and the wait until it shows one more than `before`: a minute, or as long
// as `options` (waitForFunction's) say.
const resultsSoFar = (page) => page.$eval('#result', (result) => Number(result.dataset.runs));
const nextResult = (page, before, options = {}) => page.waitForFunction(
    (count) => Number(document.getElementById('result').dataset.runs) > count, {timeout: 60000, ...options}, before);

// The page has stopped scrolling: the page scrolls its outcome into view
// after a run, smoothly, and a click aimed meanwhile lands where the
// element was. At the same place for 100 ms, a few frames; timers, not
// frames, so that a page out of sight, which draws none, is waited for too.
function scrolled(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let last = window.scrollY;
    let still = 0;
    const look = () => {
      if (window.scrollY !== last) {
        last = window.scrollY;
        still = 0;
      } else if (++still >= 5) {
        resolve();
        return;
      }
      setTimeout(look, 20);
    };
    setTimeout(look, 20);
  }));
}

// Picks `file` for a slot through its input (a path, or several picked
// together), and waits until the page has heard of it: some drivers hand
// the file over before the input says so.
async function pick(page, slot, file) {
  await page.evaluate((id) => {
    const input = document.getElementById(id);
    // Emptied first: an engine may see no change in a file of the same name and size.
    input.value = '';
    input.dataset.picked = 'no';
    input.addEventListener('change', () => {
      input.dataset.picked = 'yes';
    }, {once: true});
  }, slot);
  await (await page.$(`#${slot}`)).uploadFile(...[file].flat());
  await page.waitForFunction((id) => document.getElementById(id).dataset.picked === 'yes', {timeout: 10000}, slot);
}

// Every slot has shown what its file holds: nothing on the page moves any
// more, so that a click or a drop lands where it was aimed. Within a minute,
// or as long as `options` (waitForFunction's) say.
function settled(page, options = {}) {
  return page.waitForFunction(
      () => ![...document.querySelectorAll('.picked')].some((picked) => picked.getAttribute('aria-busy') === 'true'),
      {timeout: 60000, ...options});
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
// Where the driver has no drag and drop, the page gets the drop events with
// the files made in the page from their bytes; a folder cannot be made so.
// dropOn drops them on the element that `selector` names.
const dropOnSlot = (page, slot, paths) => dropOn(page, `#${slot}-slot label`, paths);

// The engine's interface of each page that openPage opened.
const pageEngines = new WeakMap();
function engineOfPage(page) {
  if (!pageEngines.has(page)) throw new Error('a page that openPage did not open');
  return pageEngines.get(page);
}

// Drops `paths` on the element, and waits until the page has heard of the
// drop: Chromium hands a drop of files to the page after the driver's
// command returns, and a slot that grows as it takes the file late moves
// Patch from under the next click.
async function dropOn(page, selector, paths) {
  await settled(page);
  await engineOfPage(page).drop(page, selector, paths);
}

// CSS media features as a user's system sets them, forced colours among them,
// where the engine's driver can set them.
const emulateMedia = (page, features) => engineOfPage(page).emulateMedia(page, features);

// The folder on http://127.0.0.1 at a free port, until close(); its URL
// names the host `host`, which must lead to 127.0.0.1. `instead` gives the
// text of some files in place of theirs.
function serveFolder(folder, host = '127.0.0.1', instead = {}) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                 '.webmanifest': 'application/manifest+json', '.png': 'image/png'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://host').pathname).replace(/^\/+/, '');
    const file = path.join(folder, name || 'index.html');
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(Object.hasOwn(instead, name) ? instead[name] : fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      // A browser may keep a connection open after its last request: closed
      // with the server, so that close() does not wait on the browser.
      const close = () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      });
      resolve({url: `http://${host}:${server.address().port}/`, close});
    });
  });
}

module.exports = {DriverCannot, browserForSuite, dropOn, dropOnSlot, emulateMedia, engineOfRun, launchBrowser,
                  nextResult, openPage, originOfRun, patchOnPage, pick, resultsSoFar, scrolled, serveFolder, settled,
                  shownResult, shownSlot};
