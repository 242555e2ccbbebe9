// What the page does and keeps itself where an engine's driver reports or
// does none of it (Firefox's over WebDriver BiDi, WebKit's over WebDriver):
// a record of what it loaded and met and of each Blob it gave a URL to, a
// download read from the Blob behind its link, and a drop made of the page's
// own drag events. For the interfaces of those engines.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const {DriverCannot, kAbilities} = require('./engine_interface');

// What the page makes and logs, kept by the page itself: the resources it
// loaded, the errors it met, and each Blob it gave a URL to, so that a
// download's bytes can be read from the Blob behind the link.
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

// The page, once loaded, starts its record.
const recordLoaded = (page) => page.evaluate(recordInPage);

// What the page loaded and met, as it recorded them.
const recorded = (page) => page.evaluate(() => ({
  requests: [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)],
  errors: window.rompatchRecord ? window.rompatchRecord.errors : [],
}));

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

// The drop events with the files made in the page from their bytes; a
// folder cannot be made so.
async function dropInPage(page, selector, paths) {
  const files = paths.map((file) => {
    if (fs.statSync(file).isDirectory()) {
      throw new DriverCannot(`${kAbilities.dropFolder.words} (${path.basename(file)})`);
    }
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

module.exports = {downloadInPage, dropInPage, recordLoaded, recorded};
