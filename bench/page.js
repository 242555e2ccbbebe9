#!/usr/bin/env node
// What the page costs: the bytes of the site, which a browser loads in full;
// the time from Patch to the download being ready, as the page itself
// measures it; and the longest the page's own thread went without drawing
// meanwhile (the largest gap between animation frames: not every engine
// reports long tasks to a PerformanceObserver) beside that of the idle page,
// for a full 8 KiB image into targets of 32 KiB, 1, 16 and 64 MiB and of the
// largest size that the page holds, in each engine of browsers/engines.json,
// from disk. It prints figures; it passes or fails nothing.
//   node bench/page.js build-web/site
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {extension, target} = require('../tests/page/images');
const {kEngines} = require('../browsers/engines');
const {launchBrowser, openPage, patchOnPage} = require('../browsers/page_driver');

const kMiB = 1024 * 1024;
// The last, the page's limit, as the build wrote it into the page.
const cases = (largest) => [
  {name: 'full 8 KiB image into 32 KiB', size: 0x8000, runs: 21},
  {name: 'full 8 KiB image into 1 MiB', size: kMiB, runs: 11},
  {name: 'full 8 KiB image into 16 MiB', size: 16 * kMiB, runs: 5},
  {name: 'full 8 KiB image into 64 MiB', size: 64 * kMiB, runs: 5},
  {name: `full 8 KiB image into ${largest / kMiB} MiB, the page's limit`, size: largest, runs: 3},
];

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const ms = (value) => `${value.toFixed(1)} ms`;

// Watches the page's thread from before Patch until the result shows.
function watchThread(page) {
  return page.evaluate(() => {
    window.watch = {gap: 0, last: performance.now(), on: true};
    const frame = (now) => {
      window.watch.gap = Math.max(window.watch.gap, now - window.watch.last);
      window.watch.last = now;
      if (window.watch.on) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

async function measure(opened, c, scratch) {
  const e8 = path.join(scratch, `e8-${c.size}.rom`);
  const n80 = path.join(scratch, `n80-${c.size}.rom`);
  // Files of their own for each case: a file rewritten after it was picked is refused.
  fs.writeFileSync(e8, extension(0x2000, 0x2000));
  fs.writeFileSync(n80, target(c.size));
  await patchOnPage(opened, {e8, n80});  // the first run also warms the page up
  const times = [];
  const gaps = [];
  for (let run = 0; run < c.runs; ++run) {
    await watchThread(opened.page);
    const shown = await patchOnPage(opened);
    if (shown.line !== 'Patched on N80.ROM(6000H-8000) completed.') throw new Error(`did not patch: ${shown.line}`);
    const seen = await opened.page.evaluate(() => {
      window.watch.on = false;
      const measures = performance.getEntriesByName('rompatch-patch', 'measure');
      return {time: measures[measures.length - 1].duration, gap: window.watch.gap};
    });
    times.push(seen.time);
    gaps.push(seen.gap);
  }
  return {times, gaps};
}

async function main() {
  if (process.argv.length !== 3) {
    console.error(`usage: ${process.argv[1]} SITE_FOLDER`);
    process.exit(2);
  }
  const site = path.resolve(process.argv[2]);
  const files = fs.readdirSync(site).map((name) => [name, fs.statSync(path.join(site, name)).size]);
  const total = files.reduce((sum, [, size]) => sum + size, 0);
  console.log(`site: ${total} bytes, ${(total / 1024).toFixed(1)} KiB (target under 150 KB)`);
  for (const [name, size] of files) console.log(`  ${name}: ${size}`);

  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-bench-'));
  try {
    for (const engine of Object.keys(kEngines)) {
      const browser = await launchBrowser(engine);
      try {
        const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
        // The engine's own gaps, with nothing to do: a display without a
        // screen's beat draws unevenly.
        await watchThread(opened.page);
        await new Promise((resolve) => setTimeout(resolve, 2000));
        const idle = await opened.page.evaluate(() => {
          window.watch.on = false;
          return window.watch.gap;
        });
        console.log(`${engine}: longest gap between frames of the idle page over 2 s: ${ms(idle)}`);
        const largest = await opened.page.evaluate(() => Number(document.documentElement.dataset.largestImage));
        for (const c of cases(largest)) {
          const {times, gaps} = await measure(opened, c, scratch);
          console.log(`${engine}: ${c.name}, ${c.runs} runs: patch to download ready median ${ms(median(times))}, ` +
                      `fastest ${ms(Math.min(...times))}, slowest ${ms(Math.max(...times))}; ` +
                      `longest gap between frames on the page's thread ${ms(Math.max(...gaps))}, ` +
                      `idle page ${ms(idle)} (targets: an 8 KiB patch under 50 ms, no gap over 50 ms)`);
        }
      } finally {
        await browser.close();
      }
    }
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
