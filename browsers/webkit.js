// WebKitGTK's interface, through its WebDriver (browsers/webdriver.js)
// driving the MiniBrowser under Xvfb: the page itself records what it loads
// and meets, downloads are read from the Blob behind the link and drops are
// the page's own events; its system's colour scheme is its GTK theme. Each
// page runs in a web process of its own, whose crash ends the session.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {pathToFileURL} = require('node:url');

const {engineInterface} = require('./engine_interface');
const {downloadInPage, dropInPage, recordLoaded, recorded} = require('./in_page');
const {launchWebKit} = require('./webdriver');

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

const kCannot = ['mediaFeatures', 'textSize', 'touch', 'touchTap', 'fileChooser', 'dragFiles', 'dropFolder',
                 'offline', 'installability', 'accessibilityTree', 'scriptPerPage', 'scriptBeforeLoad',
                 'goneFromChanged'];

module.exports = engineInterface({
  name: 'webkit',
  cannot: kCannot,
  // The command name (as ps shows it, cut short) of the process of its pages.
  pageProcess: 'WebKitWebProces',

  // Its system's colour scheme dark (`dark`), or JavaScript off for its pages
  // (`script: false`): a GTK theme and a setting of the session.
  launch(puppeteer, program, {dark = false, script = true} = {}) {
    return launchWebKit({driver: program, miniBrowser: findMiniBrowser(),
                         env: dark ? {GTK_THEME: 'Adwaita:dark'} : {}, script});
  },

  readyPage: async () => {},
  phoneShown: 'the page is shown in a frame of the phone\'s size, at the display\'s own pixel ratio; its driver ' +
      'emulates no phone\'s user agent or coarse pointer',
  // Its window goes no narrower than its toolbar, so the page is opened in
  // a frame of the phone's size, in a page of the driver's own beside the
  // downloads; the page's commands go to that frame.
  showAsPhone: (page, phone) => page.setViewport({width: Math.max(phone.width + 200, 800), height: phone.height + 200}),
  async openAsPhone(page, url, downloads, phone) {
    const holder = path.join(downloads, `phone-${phone.width}x${phone.height}.html`);
    fs.writeFileSync(holder, '<!doctype html><meta charset="utf-8"><title>phone</title>' +
                     '<style>body { margin: 0; } iframe { display: block; border: 0; }</style>' +
                     `<iframe id="phone" src="${url}" width="${phone.width}" height="${phone.height}"></iframe>`);
    await page.goto(pathToFileURL(holder).href);
    await page.frame('#phone');
    await page.waitForFunction(() => document.readyState === 'complete' && document.getElementById('patch') !== null,
                               {timeout: 30000});
  },
  loaded: recordLoaded,
  recorded,
  download: (browser, page, downloads, trigger) => downloadInPage(page, trigger),
  drop: dropInPage,
  back: (page) => page.goBack(),
});
