// Drives the rompatch page in a browser engine: Chromium and Firefox through
// puppeteer-core (DevTools and WebDriver BiDi), WebKit through WebDriver.
// Opens the page, picks files, patches, and takes the download. For the
// page's tests and its benchmark.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {pathToFileURL} = require('node:url');

const {kEngines} = require('./engines');
const {launchWebKit} = require('./webdriver');

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (error) {
  throw new Error(`puppeteer-core is missing: run "npm ci" in ${path.resolve(__dirname, '..')} (${error.message})`);
}

// ROMPATCH_MINIBROWSER, or the MiniBrowser of Debian's WebKitGTK, which lies
// in the folder of the machine's architecture.
function findMiniBrowser() {
  if (process.env.ROMPATCH_MINIBROWSER) return process.env.ROMPATCH_MINIBROWSER;
  for (const folder of fs.readdirSync('/usr/lib')) {
    const program = path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(program)) return program;
  }
  throw new Error('the MiniBrowser of WebKitGTK is missing (Debian: webkit2gtk-driver); ROMPATCH_MINIBROWSER may name it');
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

// A browser of `engine` with its default settings, or with its system's
// colour scheme dark (`dark`): a setting of Firefox's, the GTK theme of
// WebKit's; Chromium's pages take it from emulateMedia. Firefox and WebKit
// may be started with JavaScript off for their pages (`script: false`), which
// their drivers cannot set for one page; Chromium's pages take it from
// setJavaScriptEnabled. Chromium starts as
// root only without its sandbox; its resolver takes rompatch.test for
// 127.0.0.1, a host that is not a secure origin.
async function launchBrowser(engine = engineOfRun(), {dark = false, script = true} = {}) {
  const program = findProgram(engine);
  let browser;
  if (engine === 'webkit') {
    browser = await launchWebKit({driver: program, miniBrowser: findMiniBrowser(),
                                  env: dark ? {GTK_THEME: 'Adwaita:dark'} : {}, script});
  } else if (engine === 'firefox') {
    browser = await puppeteer.launch({browser: 'firefox', executablePath: program, headless: true,
                                      extraPrefsFirefox: {...(dark ? {'layout.css.prefers-color-scheme.content-override': 0} : {}),
                                                          ...(script ? {} : {'javascript.enabled': false})}});
  } else {
    const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    browser = await puppeteer.launch({executablePath: program, headless: true,
                                      args: [...(asRoot ? ['--no-sandbox'] : []),
                                             '--host-resolver-rules=MAP rompatch.test 127.0.0.1']});
    // Downloads go to a folder each page names, under names that Chromium picks
    // (the suggested name is reported apart), so that none is renamed "n80 (1).rom".
    browser.downloads = await browser.target().createCDPSession();
  }
  browser.engine = engine;
  browser.devtools = kEngines[engine].devtools;
  return browser;
}

// Where a suite opens the page, as ROMPATCH_ORIGIN says: one of the
// engine's origins in engines.json.
const originOfRun = () => process.env.ROMPATCH_ORIGIN || 'disk';

// For a suite of node:test: one browser for all its tests, the site where
// they open it, and its scratch folder removed after them. The browser is
// `held.browser` and the site `held.where` once they run.
function browserForSuite(scratch, site) {
  const {after, before} = require('node:test');
  const held = {browser: null, where: null, server: null, engine: engineOfRun(), origin: originOfRun()};
  before(async () => {
    const {origins} = kEngines[held.engine] || {origins: []};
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

// What the page makes and logs, kept by the page itself where the driver
// reports none of it (WebDriver): the resources it loaded, the errors it met,
// and each Blob it gave a URL to, so that a download's bytes can be read
// from the Blob behind the link.
function recordInPage() {
  if (window.rompatchRecord) return;
  const record = {errors: [], blobs: new Map(), clicked: 0};
  window.rompatchRecord = record;
  window.addEventListener('error', (event) => record.errors.push(`page error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => record.errors.push(`page error: ${event.reason}`));
  const make = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = make(blob);
    record.blobs.set(url, blob);
    return url;
  };
  // A download stays in the page: the link's click is seen, not followed.
  document.getElementById('download').addEventListener('click', (event) => {
    record.clicked += 1;
    event.preventDefault();
  });
}

// A phone's browser, as a phone's Chromium names itself.
const kMobileAgent = 'Mozilla/5.0 (Linux; Android 14; K) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                     'Chrome/126.0.0.0 Mobile Safari/537.36';

// The window for the page, or for the page in a frame of a phone's size
// (`phone`: width, height and pixel ratio). Chromium emulates the phone
// whole: its viewport and pixel ratio, touch, and a mobile browser's user
// agent. Firefox's driver sets the viewport and the pixel ratio alone.
// WebKit's window goes no narrower than its toolbar, so the page is opened
// in a frame of the phone's size, in a page of the driver's own beside the
// downloads; the page's commands go to that frame.
async function setWindow(page, browser, {width, phone}) {
  if (phone === null) {
    await page.setViewport({width, height: 800});
  } else if (browser.devtools) {
    await page.setUserAgent(kMobileAgent);
    await page.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
                            isMobile: true, hasTouch: true});
  } else if (browser.engine === 'firefox') {
    await page.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.scale});
  } else {
    await page.setViewport({width: Math.max(phone.width + 200, 800), height: phone.height + 200});
  }
}

async function gotoInFrame(page, url, downloads, phone) {
  const holder = path.join(downloads, `phone-${phone.width}x${phone.height}.html`);
  fs.writeFileSync(holder, '<!doctype html><meta charset="utf-8"><title>phone</title>' +
                   '<style>body { margin: 0; } iframe { display: block; border: 0; }</style>' +
                   `<iframe id="phone" src="${url}" width="${phone.width}" height="${phone.height}"></iframe>`);
  await page.goto(pathToFileURL(holder).href);
  await page.frame('#phone');
  await page.waitForFunction(() => document.readyState === 'complete' && document.getElementById('patch') !== null,
                             {timeout: 30000});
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
  if (beforeLoad) {
    if (!page.evaluateOnNewDocument) {
      await page.close();
      throw new DriverCannot('run a script ahead of the page\'s own');
    }
    await page.evaluateOnNewDocument(beforeLoad);
  }
  await setWindow(page, browser, {width, phone});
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
  if (browser.devtools) {
    await browser.downloads.send('Browser.setDownloadBehavior',
                                 {behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true});
  }
  const framed = phone !== null && !browser.devtools && browser.engine !== 'firefox';
  const response = framed ? await gotoInFrame(page, new URL(file, base).href, downloads, phone) :
                            await page.goto(new URL(file, base).href, {waitUntil: 'load'});
  if (response && !response.ok()) throw new Error(`${base}: ${response.status()}`);
  if (!browser.devtools) await page.evaluate(recordInPage);

  // What the page loaded and met, where the driver reports none of it.
  const inPage = () => page.evaluate(() => ({
    requests: [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)],
    errors: window.rompatchRecord ? window.rompatchRecord.errors : [],
  }));
  return {
    page,
    base,
    engine: browser.engine,
    devtools: browser.devtools,
    // The page loaded again, and recorded again where the driver reports
    // nothing: what such a driver recorded of an earlier load goes with it.
    async reload() {
      await page.reload();
      if (!browser.devtools) await page.evaluate(recordInPage);
    },
    // The page at `href` once loaded, after a navigation that the page
    // made itself (a form sent, a redirect): recorded again where the
    // driver reports nothing.
    async arrived(href) {
      await page.waitForFunction((to) => location.href === to && document.readyState === 'complete',
                                 {timeout: 20000}, href);
      if (!browser.devtools) await page.evaluate(recordInPage);
    },
    // The download that `trigger` starts: its suggested name and its bytes.
    download(trigger) {
      if (!browser.devtools) return downloadInPage(page, trigger);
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
    async assertStayedLocal() {
      const seen = {requests: [...requests], errors: [...errors]};
      if (!browser.devtools) {
        const recorded = await inPage();
        seen.requests.push(...recorded.requests);
        seen.errors.push(...recorded.errors);
      }
      const foreign = seen.requests.filter((url) => !url.startsWith(base) && !/^(data|blob|about):/.test(url));
      if (foreign.length > 0 || seen.errors.length > 0) {
        throw new Error(`requests beyond ${base}: ${JSON.stringify(foreign)}; errors: ${JSON.stringify(seen.errors)}`);
      }
      if (!seen.requests.some((url) => url.startsWith(base))) throw new Error('no request seen at all');
    },
  };
}

// A download as the page offers it, read in the page: the link is activated
// by `trigger`, and its Blob read, under the name that the link gives.
async function downloadInPage(page, trigger) {
  const before = await page.evaluate(() => window.rompatchRecord.clicked);
  await trigger();
  await page.waitForFunction((count) => window.rompatchRecord.clicked > count, {timeout: 10000}, before);
  const {name, base64} = await page.evaluate(async () => {
    const link = document.getElementById('download');
    const blob = window.rompatchRecord.blobs.get(link.href);
    if (!blob) throw new Error(`no Blob behind ${link.href}`);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    }
    return {name: link.getAttribute('download'), base64: btoa(text)};
  });
  return {name, bytes: Buffer.from(base64, 'base64')};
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
  await settled(page);
  const runs = await page.$eval('#result', (result) => Number(result.dataset.runs));
  if (press) {
    await page.keyboard.press(press);
  } else {
    await page.click('#patch');
  }
  await page.waitForFunction((before) => Number(document.getElementById('result').dataset.runs) > before,
                             {timeout: 60000}, runs);
  await scrolled(page);
  return shownResult(page);
}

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

// Picks `file` for a slot through its input, and waits until the page has
// heard of it: some drivers hand the file over before the input says so.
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
  await (await page.$(`#${slot}`)).uploadFile(file);
  await page.waitForFunction((id) => document.getElementById(id).dataset.picked === 'yes', {timeout: 10000}, slot);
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
// Where the driver has no drag and drop, the page gets the drop events with
// the files made in the page from their bytes; a folder cannot be made so.
// dropOn drops them on the element that `selector` names.
const dropOnSlot = (page, slot, paths) => dropOn(page, `#${slot}-slot label`, paths);

// Drops `paths` on the element, and waits until the page has heard of the
// drop: Chromium hands a drop of files to the page after the driver's
// command returns, and a slot that grows as it takes the file late moves
// Patch from under the next click.
async function dropOn(page, selector, paths) {
  await settled(page);
  if (!hasDevtools(page)) return dropInPage(page, selector, paths);
  await page.evaluate(() => {
    document.documentElement.dataset.dropped = 'no';
    document.addEventListener('drop', () => {
      document.documentElement.dataset.dropped = 'yes';
    }, {once: true, capture: true});
  });
  const session = await page.createCDPSession();
  const box = await (await page.$(selector)).boundingBox();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', {type, x: box.x + 4, y: box.y + 4, data});
  }
  await session.detach();
  await page.waitForFunction(() => document.documentElement.dataset.dropped === 'yes', {timeout: 10000});
}

async function dropInPage(page, selector, paths) {
  const files = paths.map((file) => {
    if (fs.statSync(file).isDirectory()) throw new DriverCannot(`drop the folder ${path.basename(file)}`);
    return {name: path.basename(file), base64: fs.readFileSync(file).toString('base64')};
  });
  await page.evaluate((where, dropped) => {
    const transfer = new DataTransfer();
    for (const {name, base64} of dropped) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    const target = document.querySelector(where);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: transfer}));
    }
  }, selector, files);
}

// What this engine's driver cannot do, said where a test meets it.
class DriverCannot extends Error {}

// Whether the page's driver speaks Chromium's DevTools protocol (a WebDriver
// page has no browser() of puppeteer's).
const hasDevtools = (page) => Boolean(page.createCDPSession) && page.browser().devtools;

// CSS media features as a user's system sets them, forced colours among them.
// They hold for as long as the session that set them, so each page keeps one.
const mediaSessions = new WeakMap();
async function emulateMedia(page, features) {
  if (!hasDevtools(page)) throw new DriverCannot('set media features');
  if (!mediaSessions.has(page)) mediaSessions.set(page, await page.createCDPSession());
  await mediaSessions.get(page).send('Emulation.setEmulatedMedia', {features});
}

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

module.exports = {DriverCannot, browserForSuite, dropOn, dropOnSlot, emulateMedia, engineOfRun, launchBrowser, openPage,
                  originOfRun, patchOnPage, pick, scrolled, serveFolder, settled, shownResult, shownSlot};
