#!/usr/bin/env node
// What the page's inflate costs on a stream that is hard on its code tables:
// an entry of many small blocks of codes of their own, whose code lengths
// reach 15 bits (made bit by bit, as the archive table makes a smaller one),
// packed into a zip of about 1 MiB. It prints the time that web/archive.js
// takes under Node to read the entry (inflate, size and CRC32), against the
// time that Python's zlib takes to inflate the same stream; given the site,
// also the time from picking the archive to its slot's figures in each engine
// that ENGINES names (each of browsers/engines.json by default), beside that
// of the same bytes stored, which the page reads without inflating. It
// prints figures; it passes or fails nothing.
//   node bench/inflate.js [build-web/site]
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {longCodeBlocks, zip} = require('../tests/page/archives');

const kBlocks = 6000;
const kRuns = 7;

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const ms = (value) => `${value.toFixed(1)} ms`;
const figures = (times) => `median ${ms(median(times))}, fastest ${ms(Math.min(...times))}, ` +
    `slowest ${ms(Math.max(...times))}`;

// Python's zlib inflating `packed` (raw deflate) `runs` times: the time of each, in ms.
function zlibTimes(packed, runs) {
  const script = `import sys, time, zlib
data = sys.stdin.buffer.read()
for _ in range(int(sys.argv[1])):
    started = time.perf_counter()
    inflater = zlib.decompressobj(-15)
    out = inflater.decompress(data)
    spent = time.perf_counter() - started
    if not inflater.eof:
        sys.exit("zlib found no end of the stream")
    print(spent * 1000)`;
  const run = childProcess.spawnSync('python3', ['-c', script, String(runs)], {input: packed});
  if (run.error || run.status !== 0) throw new Error(`python3 failed (Debian: python3): ${run.error || run.stderr}`);
  return run.stdout.toString().trim().split('\n').map(Number);
}

// The entry of `archive` read by the page's reader under Node, `runs` times.
async function readerTimes(archive, bytes, runs) {
  const {archiveEntries, readEntry} = await import('../web/archive.js');
  const buffer = archive.buffer.slice(archive.byteOffset, archive.byteOffset + archive.length);
  const file = {name: 'held.zip', size: buffer.byteLength,
                slice: (start, end = buffer.byteLength) => ({arrayBuffer: async () => buffer.slice(start, end)})};
  const [entry] = await archiveEntries(file);
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const started = performance.now();
    const read = await readEntry(file, entry, entry.size);
    times.push(performance.now() - started);
    if (!Buffer.from(read).equals(bytes)) throw new Error('the reader gave other bytes than were packed');
  }
  return times;
}

// Milliseconds from picking `file` for the e8.rom slot to the slot's figures.
async function pickTimes(opened, file, runs) {
  const {pick, settled} = require('../browsers/page_driver');
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const started = process.hrtime.bigint();
    await pick(opened.page, 'e8', file);
    await settled(opened.page);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    const refused = await opened.page.$$eval('#e8-picked .refused', (found) => found.map((p) => p.textContent));
    if (refused.length > 0) throw new Error(`the page refused the archive: ${refused.join(' ')}`);
  }
  return times;
}

async function main() {
  if (process.argv.length > 3) {
    console.error(`usage: ${process.argv[1]} [SITE_FOLDER]`);
    process.exit(2);
  }
  const {packed, bytes} = longCodeBlocks(kBlocks);
  const archive = zip([{name: 'e8.rom', bytes, packed}]);
  console.log(`a stream of ${kBlocks.toLocaleString('en-US')} blocks with codes of up to 15 bits: ` +
              `${packed.length.toLocaleString('en-US')} bytes that inflate to ${bytes.length.toLocaleString('en-US')}`);
  const zlib = zlibTimes(packed, kRuns);
  const zlibMedian = median(zlib);
  console.log(`Python's zlib: inflate, ${kRuns} runs: ${figures(zlib)}`);
  const node = await readerTimes(archive, bytes, kRuns);
  console.log(`web/archive.js under Node ${process.version}: read the entry, ${kRuns} runs: ${figures(node)} ` +
              `(${(median(node) / zlibMedian).toFixed(1)} times zlib's median)`);
  if (process.argv.length < 3) return;

  const site = path.resolve(process.argv[2]);
  const {launchBrowser, openPage} = require('../browsers/page_driver');
  const {kEngines} = require('../browsers/engines');
  const engines = process.env.ENGINES ? process.env.ENGINES.split(',') : Object.keys(kEngines);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-bench-'));
  try {
    const deflated = path.join(scratch, 'deflated.zip');
    const stored = path.join(scratch, 'stored.zip');
    fs.writeFileSync(deflated, archive);
    fs.writeFileSync(stored, zip([{name: 'e8.rom', bytes, method: 0}]));
    for (const engine of engines) {
      const browser = await launchBrowser(engine);
      try {
        const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
        await pickTimes(opened, deflated, 1);  // the first pick also warms the page up
        const inflated = await pickTimes(opened, deflated, kRuns);
        const read = await pickTimes(opened, stored, kRuns);
        console.log(`${engine}: pick to the slot's figures, ${kRuns} runs: the deflated zip ${figures(inflated)}; ` +
                    `the same bytes stored ${figures(read)}; the difference of the medians, the inflate, ` +
                    `${ms(median(inflated) - median(read))} (${((median(inflated) - median(read)) / zlibMedian)
                        .toFixed(1)} times zlib's median)`);
        await opened.page.close();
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
