// What the page's suites share: a suite's fixture (its scratch folder with
// the files it makes there, its browser at its origin, the site and the
// native tool), a page that is always closed after its use, the waits on
// what the page shows, and the archive helpers.
//   const {hostTool, onDisk, open, scratch, site, sparseFile, suite} = pageSuite('rompatch-form-', __filename);
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {crc32Hex, endOf, withEnd, zip} = require('./archives');
const {setting} = require('./native_tool');
const {browserForSuite, nextResult, openPage, resultsSoFar, settled} = require('../../browsers/page_driver');

// Files on disk for the page's chooser, each in a folder of its own under
// `scratch`, so that two picks never share a folder and a file may bear any
// name, e8.rom or n80.rom too: onDisk(bytes, name) writes one. sparseFile(name,
// head, size, end) makes one of `size` bytes that starts with `head` and
// ends with `end`, sparse between them, so that no disk space is taken.
function scratchFiles(scratch) {
  let files = 0;
  const onDisk = (bytes, name = `file-${++files}.bin`) => {
    const folder = path.join(scratch, `picked-${++files}`);
    fs.mkdirSync(folder);
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
  const sparseFile = (name, head, size, end = Buffer.alloc(0)) => {
    const file = onDisk(head, name);
    fs.truncateSync(file, size - end.length);
    fs.appendFileSync(file, end);
    return file;
  };
  return {onDisk, sparseFile};
}

// A suite of node:test in the engine and from the origin of its run: the
// site (ROMPATCH_SITE) and the native tool (ROMPATCH_HOST_TOOL) that `script`
// reads, a scratch folder named from `prefix` with its files, one browser
// for all its tests (removed with the folder after them), and open(), a
// page of the site in that browser.
function pageSuite(prefix, script) {
  const site = path.resolve(setting('ROMPATCH_SITE', script));
  const hostTool = path.resolve(setting('ROMPATCH_HOST_TOOL', script));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const suite = browserForSuite(scratch, site);
  const open = (options = {}) => openPage(suite.browser, suite.where, {downloads: path.join(scratch, 'downloads'),
                                                                       ...options});
  return {hostTool, open, scratch, site, suite, ...scratchFiles(scratch)};
}

// `use` given a page of the suite's site (in `options.browser`, a browser of
// the suite's engine, or the suite's own; at `options.where` or the suite's
// place; with openPage's other options), which is closed after it, whether
// it passed or not. A page that will not close fails the case, unless the
// case failed already: its own failure is what it reports.
async function withPage(suite, options, use) {
  const {browser = suite.browser, where = suite.where, ...rest} = options;
  const opened = await openPage(browser, where, {downloads: path.join(suite.scratch, 'downloads'), ...rest});
  let passed = false;
  try {
    const value = await use(opened);
    passed = true;
    return value;
  } finally {
    await opened.page.close().catch((error) => {
      if (passed) throw error;
    });
  }
}

module.exports = {crc32Hex, endOf, nextResult, pageSuite, resultsSoFar, scratchFiles, settled, withEnd, withPage, zip};
