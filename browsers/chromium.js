// Chromium's interface, through puppeteer-core over the DevTools protocol:
// its driver does all that the suites ask of one but lose its session to a
// crash. Downloads are saved as the
// browser saves them, files dropped as a file manager drops them, media
// features and the text size set as a user's system sets them.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const {engineInterface} = require('./engine_interface');

// A phone's browser, as a phone's Chromium names itself.
const kMobileAgent = 'Mozilla/5.0 (Linux; Android 14; K) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                     'Chrome/126.0.0.0 Mobile Safari/537.36';

// Sessions of the DevTools protocol that must stay attached, for what they
// set holds as long as they do: one per page and purpose.
const kept = new WeakMap();
async function keptSession(page, purpose) {
  if (!kept.has(page)) kept.set(page, new Map());
  const sessions = kept.get(page);
  if (!sessions.has(purpose)) sessions.set(purpose, await page.createCDPSession());
  return sessions.get(purpose);
}

module.exports = engineInterface({
  name: 'chromium',
  cannot: ['crashSession'],

  // Its pages take a dark scheme from emulateMedia and JavaScript off from
  // turnScriptOff, so `dark` and `script` change nothing here. It starts as
  // root only without its sandbox; its resolver takes rompatch.test for
  // 127.0.0.1, a host that is not a secure origin.
  async launch(puppeteer, program) {
    const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    const browser = await puppeteer.launch({executablePath: program, headless: true,
                                            args: [...(asRoot ? ['--no-sandbox'] : []),
                                                   '--host-resolver-rules=MAP rompatch.test 127.0.0.1']});
    // Downloads go to a folder each page names, under names that Chromium picks
    // (the suggested name is reported apart), so that none is renamed "n80 (1).rom".
    browser.downloads = await browser.target().createCDPSession();
    return browser;
  },

  // Before the page loads: its downloads go to `downloads`.
  readyPage(browser, page, downloads) {
    return browser.downloads.send('Browser.setDownloadBehavior',
                                  {behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true});
  },
  // A phone emulated whole: its viewport and pixel ratio, touch, and a
  // mobile browser's user agent; the page opens in it as anywhere.
  async showAsPhone(page, phone) {
    await page.setUserAgent(kMobileAgent);
    await page.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
                            isMobile: true, hasTouch: true});
  },
  openAsPhone: (page, url) => page.goto(url, {waitUntil: 'load'}),
  phoneShown: null,
  // The driver reports every request and error: the page records nothing.
  loaded: async () => {},
  recorded: async () => ({requests: [], errors: []}),

  // The download that `trigger` starts, as the browser saved it.
  download(browser, page, downloads, trigger) {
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

  // Files dropped through the browser's own drag and drop, so that a folder
  // arrives as a folder; the page hears of the drop after the command returns.
  async drop(page, selector, paths) {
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
  },

  // CSS media features as a user's system sets them, forced colours among them.
  async emulateMedia(page, features) {
    await (await keptSession(page, 'media')).send('Emulation.setEmulatedMedia', {features});
  },
  async setTextSize(page, fontSizes) {
    await (await keptSession(page, 'text')).send('Page.setFontSizes', {fontSizes});
  },
  async emulateTouch(page) {
    await (await keptSession(page, 'touch')).send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
  },

  // The chooser that `open` opens, given `files`, or cancelled. The browser
  // intercepts the chooser only once it has taken the request to: a round
  // trip first, or a press can open it unseen.
  async chooseFiles(page, open, files, options = {}) {
    const chooser = page.waitForFileChooser(options);
    await page.evaluate(() => 0);
    await open();
    await (await chooser).accept(files);
  },
  async cancelChooser(page, open) {
    const chooser = page.waitForFileChooser();
    await page.evaluate(() => 0);
    await open();
    await (await chooser).cancel();
  },

  goOffline: (page) => page.setOfflineMode(true),
  // The manifest that the page links, and what keeps it from being installed.
  async installability(page) {
    const session = await page.createCDPSession();
    const {url, errors} = await session.send('Page.getAppManifest');
    const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
    await session.detach();
    return {manifest: url, errors, installabilityErrors};
  },
  accessibilityTree: (page) => page.accessibility.snapshot(),
  turnScriptOff: (page) => page.setJavaScriptEnabled(false),
  beforeLoad: (page, fn) => page.evaluateOnNewDocument(fn),
  back: (page) => page.goBack(),
});
