// WebKitGTK's interface, through its WebDriver (browsers/webdriver.js)
// driving the MiniBrowser under Xvfb: the page itself records what it loads
// and meets, downloads are read from the Blob behind the link and drops are
// the page's own events; its system's colour scheme is its GTK theme. Each
// page runs in a web process of its own, whose crash ends the session.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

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

const kCannot = {
  mediaFeatures: 'set media features',
  textSize: 'set the text size',
  touch: 'emulate touch or a coarse pointer',
  fileChooser: 'show the file chooser',
  dragFiles: 'drag and drop files',
  dropFolder: 'drop a folder',
  offline: 'take the page offline',
  installability: 'ask whether the page is installable',
  accessibilityTree: 'give an accessibility tree',
  scriptPerPage: 'turn JavaScript off for one page',
  scriptBeforeLoad: 'run a script ahead of the page\'s own',
  goneFromChanged: 'tell the page whether a picked file changed or went',
};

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
  loaded: recordLoaded,
  recorded,
  download: (browser, page, downloads, trigger) => downloadInPage(page, trigger),
  drop: (page, selector, paths) => dropInPage(page, selector, paths, kCannot.dropFolder),
  back: (page) => page.goBack(),
});
