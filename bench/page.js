#!/usr/bin/env node
// What the page costs: the bytes of the site, which a browser loads in full,
// and the time from Patch to the download being ready for a full 8 KiB image
// into a 32 KiB target, as the page itself measures it, over several runs in
// headless Chromium. It prints figures; it passes or fails nothing.
//   node bench/page.js build-web/site
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {extension, target} = require('../tests/browser/images');
const {launchBrowser, openPage, patchOnPage} = require('../tests/browser/page_driver');

const kRuns = 21;

async function main() {
  if (process.argv.length !== 3) {
    console.error(`usage: ${process.argv[1]} SITE_FOLDER`);
    process.exit(2);
  }
  const site = path.resolve(process.argv[2]);
  const files = fs.readdirSync(site).map((name) => [name, fs.statSync(path.join(site, name)).size]);
  const total = files.reduce((sum, [, size]) => sum + size, 0);

  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-bench-'));
  const e8 = path.join(scratch, 'e8.rom');
  const n80 = path.join(scratch, 'n80.rom');
  fs.writeFileSync(e8, extension(0x2000, 0x2000));
  fs.writeFileSync(n80, target(0x8000));
  const browser = await launchBrowser();
  const times = [];
  try {
    const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
    await patchOnPage(opened, {e8, n80});  // the first run also warms the page up
    for (let run = 0; run < kRuns; ++run) {
      const shown = await patchOnPage(opened);
      if (shown.line !== 'Patched on N80.ROM(6000H-8000) completed.') throw new Error(`did not patch: ${shown.line}`);
      times.push(await opened.page.evaluate(() => {
        const measures = performance.getEntriesByName('rompatch-patch', 'measure');
        return measures[measures.length - 1].duration;
      }));
    }
  } finally {
    await browser.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  times.sort((a, b) => a - b);

  console.log(`site: ${total} bytes, ${(total / 1024).toFixed(1)} KiB (target under 150 KB)`);
  for (const [name, size] of files) console.log(`  ${name}: ${size}`);
  console.log(`patch to download ready, full image, ${kRuns} runs: median ${times[kRuns >> 1].toFixed(1)} ms, ` +
              `fastest ${times[0].toFixed(1)} ms, slowest ${times[kRuns - 1].toFixed(1)} ms (target under 50 ms)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
