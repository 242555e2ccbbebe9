// Firefox ESR's interface, through puppeteer-core over WebDriver BiDi: the
// page itself records what it loads and meets, downloads are read from the
// Blob behind the link and drops are the page's own events; its system's
// colour scheme and JavaScript are settings of the browser as it starts.
'use strict';

const {engineInterface} = require('./engine_interface');
const {downloadInPage, dropInPage, recordLoaded, recorded} = require('./in_page');

const kCannot = ['mediaFeatures', 'textSize', 'touch', 'fileChooser', 'dragFiles', 'dropFolder', 'offline',
                 'installability', 'accessibilityTree', 'scriptPerPage', 'goneFromChanged', 'crashSession'];

module.exports = engineInterface({
  name: 'firefox',
  cannot: kCannot,

  // Its system's colour scheme dark (`dark`), or JavaScript off for its pages
  // (`script: false`): settings of its own.
  launch(puppeteer, program, {dark = false, script = true} = {}) {
    return puppeteer.launch({browser: 'firefox', executablePath: program, headless: true,
                             extraPrefsFirefox: {...(dark ? {'layout.css.prefers-color-scheme.content-override': 0} : {}),
                                                 ...(script ? {} : {'javascript.enabled': false})}});
  },

  readyPage: async () => {},
  phoneShown: 'its driver sets the viewport and its pixel ratio, and taps with its touch pointer; it emulates no ' +
      'phone\'s user agent or coarse pointer, so the page takes the width alone',
  // A phone's viewport and pixel ratio, all that its driver sets of one.
  showAsPhone: (page, phone) => page.setViewport({width: phone.width, height: phone.height,
                                                  deviceScaleFactor: phone.scale}),
  openAsPhone: (page, url) => page.goto(url, {waitUntil: 'load'}),
  loaded: recordLoaded,
  recorded,
  download: (browser, page, downloads, trigger) => downloadInPage(page, trigger),
  drop: dropInPage,
  beforeLoad: (page, fn) => page.evaluateOnNewDocument(fn),

  // Back through history: over BiDi, puppeteer's goBack waits for a load
  // that a page shown again from the back/forward cache never has.
  async back(page) {
    await page.evaluate(() => {
      history.back();
    });
    await page.waitForFunction(() => location.href.endsWith('/index.html'), {timeout: 10000});
  },
});
