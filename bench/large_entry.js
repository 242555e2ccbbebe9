#!/usr/bin/env node
// What an archive's very large e8.rom costs the page: the time from picking
// a zip whose e8.rom declares 4 GiB (4,294,967,295 bytes, the most a plain
// zip counts) to the download being offered or the archive refused, in each
// engine of browsers/engines.json (or those of them that ENGINES names). Two archives: an honest
// one (its entry inflates to all those bytes: a 4 MB zip) and one that lies
// (its entry inflates to 1 GiB). It prints figures; it passes or fails
// nothing.
//   [ENGINES=chromium,firefox] node bench/large_entry.js build-web/site
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {zip} = require('../tests/page/archives');
const {extension, target} = require('../tests/page/images');
const {kEngines} = require('../browsers/engines');
const {launchBrowser, nextResult, openPage, pick, resultsSoFar, settled} = require('../browsers/page_driver');

const kDeclared = 0xFFFFFFFF;
const kPatience = 30 * 60 * 1000;  // the page once took minutes

// The packed bytes and CRC32 of an extension image's first 2000h bytes
// followed by zeros up to `size` bytes, deflated a chunk at a time by
// Python's zlib, which streams 4 GiB in seconds.
function packedZeros(size) {
  const script = `import sys, zlib
head = bytes.fromhex(sys.argv[2])
size = int(sys.argv[1])
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
crc = zlib.crc32(head)
out = sys.stdout.buffer
out.write(packer.compress(head))
left = size - len(head)
chunk = bytes(1 << 24)
while left > 0:
    part = chunk[:min(left, len(chunk))]
    crc = zlib.crc32(part, crc)
    out.write(packer.compress(part))
    left -= len(part)
out.write(packer.flush())
sys.stderr.write(str(crc))`;
  const run = childProcess.spawnSync('python3', ['-c', script, String(size), extension(0x2000, 0x2000).toString('hex')],
                                     {maxBuffer: 1 << 28});
  if (run.status !== 0) throw new Error(`python3 failed: ${run.stderr}`);
  return {packed: run.stdout, crc: Number(run.stderr.toString())};
}

const kArchives = [
  {name: 'honest: inflates to all 4,294,967,295 bytes', inflates: kDeclared},
  {name: 'lying: inflates to 1 GiB', inflates: 1024 * 1024 * 1024},
];

// Seconds from the pick of the archive to the result: the other slot holds
// a plain n80.rom already.
async function timeOne(opened, file, n80) {
  const {page} = opened;
  await pick(page, 'n80', n80);
  const started = process.hrtime.bigint();
  await pick(page, 'e8', file);
  await settled(page, {timeout: kPatience, polling: 100});
  const runs = await resultsSoFar(page);
  await page.click('#patch');
  await nextResult(page, runs, {timeout: kPatience, polling: 100});
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const line = await page.$eval('#line', (element) => element.textContent);
  return {seconds, line};
}

async function main() {
  if (process.argv.length !== 3) {
    console.error(`usage: ${process.argv[1]} SITE_FOLDER`);
    process.exit(2);
  }
  const site = path.resolve(process.argv[2]);
  const engines = process.env.ENGINES ? process.env.ENGINES.split(',') : Object.keys(kEngines);
  const unknown = engines.filter((engine) => !(engine in kEngines));
  if (unknown.length > 0) {
    console.error(`ENGINES names ${unknown.join(', ')}, which browsers/engines.json does not list`);
    process.exit(2);
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-bench-'));
  try {
    const n80 = path.join(scratch, 'n80.rom');
    fs.writeFileSync(n80, target(0x8000));
    const files = kArchives.map((archive, i) => {
      const {packed, crc} = packedZeros(archive.inflates);
      const file = path.join(scratch, `large-${i}.zip`);
      fs.writeFileSync(file, zip([{name: 'e8.rom', bytes: Buffer.alloc(0), packed, crc, size: kDeclared}]));
      return file;
    });
    for (const engine of engines) {
      const browser = await launchBrowser(engine);
      try {
        const opened = await openPage(browser, site, {downloads: path.join(scratch, 'downloads')});
        for (const [i, archive] of kArchives.entries()) {
          const {seconds, line} = await timeOne(opened, files[i], n80);
          console.log(`${engine}: an e8.rom entry declaring 4 GiB, ${archive.name} ` +
                      `(${fs.statSync(files[i]).size.toLocaleString('en-US')}-byte zip): pick to result ` +
                      `${seconds.toFixed(2)} s: ${line}`);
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
