// The page at the edges that users reach and the other suites pass by (the
// zips as zip tools and systems make them are rows of the archive table,
// archive_cases.js, which the form suite runs on the page): the figures of
// a patch from an archive, a result that goes with Clear, the swap note, a
// pick or a press while the page is still busy, an n80.rom of exactly the
// page's limit, and the page's own SHA-1 and CRC32 at their block edges.
// Engine and origin as ROMPATCH_ENGINE and ROMPATCH_ORIGIN say (see page_test.js).
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch node tests/page/edge_test.js
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const {test} = require('node:test');

const {assertRefusedInSlot} = require('./refused_in_slot');
const {crc32Hex, nextResult, pageSuite, resultsSoFar, settled, withPage, zip} = require('./fixture');
const {extension, target} = require('./images');
const {largestImage, tooLarge} = require('./largest_image');
const {runNative} = require('./native_tool');
const {patchOnPage, pick, serveFolder, shownResult, shownSlot} = require('../../browsers/page_driver');

const {hostTool, onDisk, open, scratch, site, sparseFile, suite} = pageSuite('rompatch-edge-', __filename);
const kMiB = 1024 * 1024;
const kShort = extension(0x2000, 0x0123);
const kRom = target(0x8000);

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

// Counts, in the page, the requests that go to the Worker by kind and the
// answers that come back, so that a test can wait until the Worker has
// answered all of them.
function countWorkerRequests(page) {
  return page.evaluate(() => {
    if (window.rompatchWorker) return;
    const counted = {posted: {}, answered: 0, listening: new WeakSet()};
    window.rompatchWorker = counted;
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function(message, ...rest) {
      if (!counted.listening.has(this)) {
        counted.listening.add(this);
        this.addEventListener('message', ({data}) => {
          if (data.kind !== 'status') counted.answered += 1;
        });
      }
      counted.posted[message.kind] = (counted.posted[message.kind] || 0) + 1;
      return post.call(this, message, ...rest);
    };
  });
}

function workerIdle(page, posted) {
  return page.waitForFunction((wanted) => {
    const counted = window.rompatchWorker;
    const sent = Object.values(counted.posted).reduce((sum, n) => sum + n, 0);
    return sent >= wanted && counted.answered === sent;
  }, {timeout: 60000}, posted);
}

test('an n80.rom from a zip grows by its own size, not the archive\'s', () => withPage(suite, {}, async (opened) => {
  const small = target(0x100);
  const packed = zip([{name: 'n80.rom', bytes: small}]);
  const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(packed, 'held.zip')});
  assert.equal(shown.verdict, 'Patched');
  assert.match(shown.growth, /^The image grew from 256 bytes to 32,768 bytes, /);
  assert.match(shown.growth, /0100h\u20135FFFh and 6123h\u20137FFBh\.$/);
  assert.match(shown.madeFrom, /n80\.rom in held\.zip \(256 bytes\) as n80\.rom\.$/);
  await opened.assertStayedLocal();
}));

test('Clear takes the whole result away: nothing of it stays in view under "No patch yet"',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  for (const slot of ['e8', 'n80']) {
    await t.test(`${slot}.rom cleared`, async () => {
      const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(target(0x100))});
      assert.equal(shown.verdict, 'Patched');
      await page.click(`[data-clears="${slot}"]`);
      const seen = await page.evaluate(() => ({
        text: document.getElementById('result').innerText,
        hidden: [...document.querySelectorAll('#result *')].filter((node) => node.getClientRects().length > 0)
            .map((node) => node.id).filter(Boolean),
      }));
      assert.match(seen.text, /^No patch yet/);
      assert.doesNotMatch(seen.text, /Made from|Copied|grew|Download|CRC32|SHA-1/, 'the old result shows no more');
      assert.deepEqual(seen.hidden.filter((id) => ['patched', 'made-from', 'summary', 'growth', 'download'].includes(id)),
                       []);
    });
  }
  await opened.assertStayedLocal();
}));

test('the swap note shows where e8.rom is larger than n80.rom, and only there',
     (t) => withPage(suite, {}, async (opened) => {
  const cases = [
    {name: 'equal sizes', e8: 0x9000, n80: 0x9000, swapped: false},
    {name: 'e8.rom one byte larger', e8: 0x9001, n80: 0x9000, swapped: true},
    {name: 'e8.rom one byte smaller', e8: 0x8FFF, n80: 0x9000, swapped: false},
    {name: 'an e8.rom of exactly 2000h, with no note at all', e8: 0x2000, n80: 0x100, swapped: false, note: false},
    {name: 'an e8.rom of 2001h', e8: 0x2001, n80: 0x9000, swapped: false, note: true},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const shown = await patchOnPage(opened, {e8: onDisk(extension(c.e8, 0x0123)), n80: onDisk(target(c.n80))});
      assert.equal(shown.verdict, 'Patched');
      const lines = (await shownSlot(opened.page, 'e8')).lines.join('\n');
      assert.equal(/each other's slot/.test(lines), c.swapped, lines);
      if (c.note !== undefined) assert.equal(/reads only its first 8,192 bytes/.test(lines), c.note, lines);
    });
  }
  await opened.assertStayedLocal();
}));

test('a file picked while the last one is still read takes the slot, and the late read does not',
     () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  await countWorkerRequests(page);
  // Both files made in the page and picked in one task: the large one is
  // still read when the small one comes.
  await page.evaluate((size) => {
    const input = document.getElementById('n80');
    for (const file of [new File([new Uint8Array(size).fill(7)], 'large.rom'), new File([new Uint8Array(0x8000)], 'small.rom')]) {
      const picked = new DataTransfer();
      picked.items.add(file);
      input.files = picked.files;
      input.dispatchEvent(new Event('change', {bubbles: true}));
    }
  }, 96 * kMiB);
  await workerIdle(page, 2);
  const slot = await shownSlot(page, 'n80');
  assert.equal(slot.lines[0], 'small.rom is given to the program as n80.rom.');
  assert.deepEqual(slot.figures, {size: '32,768 bytes', crc32: crc32Hex(Buffer.alloc(0x8000)),
                                  sha1: sha1(Buffer.alloc(0x8000))});
  const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': Buffer.alloc(0x8000)});
  const shown = await patchOnPage(opened, {e8: onDisk(kShort)});
  assert.equal(shown.line, native.line);
  assert.equal(shown.madeFrom.endsWith('small.rom (32,768 bytes) as n80.rom.'), true, shown.madeFrom);
  await opened.assertStayedLocal();
}));

test('Patch pressed again while a patch runs starts no second run', () => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  await countWorkerRequests(page);
  await pick(page, 'e8', onDisk(kShort));
  await pick(page, 'n80', onDisk(target(16 * kMiB)));
  await shownSlot(page, 'n80');
  const runs = await resultsSoFar(page);
  await page.evaluate(() => {
    document.getElementById('patch').click();
    document.getElementById('patch').click();
  });
  await nextResult(page, runs);
  await workerIdle(page, 3);
  await page.waitForFunction(() => !document.getElementById('patch').hasAttribute('aria-busy'));
  assert.equal(await page.evaluate(() => window.rompatchWorker.posted.patch), 1, 'one run went to the Worker');
  assert.equal(await resultsSoFar(page), runs + 1);
  assert.equal((await shownResult(page)).verdict, 'Patched');
  await opened.assertStayedLocal();
}));

test('an n80.rom of exactly the page\'s limit is patched, plain and from a zip; one byte more is refused',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const limit = await largestImage(page);
  // Sparse past its first 8000h bytes, so that the native tool patches it in place.
  const atLimit = sparseFile('limit.rom', kRom, limit);
  const check = async (n80, image) => {
    const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': image});
    const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80});
    assert.equal(shown.line, native.line);
    assert.equal(shown.figures.sha1, sha1(native.n80), 'the patched image is the native tool\'s');
  };
  await t.test('a plain n80.rom', async () => {
    await check(atLimit, fs.readFileSync(atLimit));
  });
  await t.test('a deflated n80.rom entry', async () => {
    const image = fs.readFileSync(atLimit);
    await check(onDisk(zip([{name: 'n80.rom', bytes: image}]), 'held.zip'), image);
  });
  await t.test('one byte more', async () => {
    fs.truncateSync(atLimit, limit + 1);
    const shown = await patchOnPage(opened, {e8: onDisk(kShort), n80: atLimit});
    await assertRefusedInSlot(page, shown, 'n80', tooLarge('limit.rom', limit + 1, limit));
  });
  fs.rmSync(atLimit);
  await opened.assertStayedLocal();
}));


test('an e8.rom larger than the page holds is read from its first 2000h, unless it ends in an archive',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const limit = await largestImage(page);
  const archive = zip([{name: 'e8.rom', bytes: kShort}]);
  const cases = [
    {name: 'a plain image', file: () => sparseFile('big-e8.rom', kShort, limit + 1)},
    {name: 'an archive at its end, under a name that does not end in .zip', refused: true,
     file: () => sparseFile('big-e8.rom', kShort, limit + 1, archive)},
    {name: 'an archive at its end, under a .zip name', refused: true,
     file: () => sparseFile('big-e8.zip', kShort, limit + 1, archive)},
  ];
  const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
  for (const c of cases) {
    await t.test(c.name, async () => {
      const file = c.file();
      const shown = await patchOnPage(opened, {e8: file, n80: onDisk(kRom)});
      if (c.refused) {
        await assertRefusedInSlot(page, shown, 'e8', tooLarge(path.basename(file), limit + 1, limit));
      } else {
        assert.equal(shown.line, native.line);
        assert.equal(shown.figures.sha1, sha1(native.n80), 'the patched image is the native tool\'s');
      }
      fs.rmSync(file);
    });
  }
  await opened.assertStayedLocal();
}));

test('Patch holds still when a refusal takes the place of a slot\'s figures',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const cases = [
    {name: 'a damaged entry', file: onDisk(zip([{name: 'e8.rom', bytes: kShort, crc: 0}]), 'held.zip')},
    {name: 'no archive at all under a .zip name', file: onDisk(kShort, 'held.zip')},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      // Where Patch is once the page has heard of the pick, and reads the file.
      await page.evaluate(() => {
        document.getElementById('e8').addEventListener('change', () => {
          window.patchTop = document.getElementById('patch').getBoundingClientRect().top;
        }, {once: true});
      });
      await pick(page, 'e8', c.file);
      const slot = await shownSlot(page, 'e8');
      assert.equal(slot.refused.length, 1, 'the slot refuses the file');
      const now = await page.evaluate(() => ({was: window.patchTop,
                                              is: document.getElementById('patch').getBoundingClientRect().top}));
      assert.equal(now.is, now.was, 'Patch stayed where it was');
    });
  }
  await opened.assertStayedLocal();
}));

// Patch pressed in the very task in which the page hears of the pick: the
// run reads the file before the slot has looked into it, and the slot's look
// ends while the run goes on, or after it, as the reads come.
test('Patch pressed as a file is picked gives what a press after the slot settled gives',
     (t) => withPage(suite, {}, async (opened) => {
  const {page} = opened;
  const limit = await largestImage(page);
  const over = sparseFile('over.rom', kRom, limit + 1);
  const cases = [
    {name: 'an n80.rom one byte over the page\'s limit', slot: 'n80', file: over, refused: true,
     line: tooLarge('over.rom', limit + 1, limit)},
    {name: 'an e8.rom zip whose CRC32 is wrong', slot: 'e8',
     file: onDisk(zip([{name: 'e8.rom', bytes: extension(0x40000, 0x0123), crc: 0x12345678}]), 'held.zip'),
     line: 'e8.rom in held.zip is damaged: its CRC32 does not match its directory.', refused: true},
    {name: 'a zip of n80.rom under the name n80.rom', slot: 'n80', file: onDisk(zip([{name: 'n80.rom', bytes: kRom}]), 'n80.rom'),
     line: runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom}).line},
  ];
  const orders = [
    {name: 'as the reads come', lookLast: false},
    {name: 'the slot\'s look ending after the run', lookLast: true},
  ];
  for (const c of cases.flatMap((each) => orders.map((order) => ({...each, ...order,
                                                                  name: `${each.name}, ${order.name}`})))) {
    await t.test(c.name, async () => {
      const other = c.slot === 'e8' ? 'n80' : 'e8';
      await pick(page, other, onDisk(other === 'e8' ? kShort : kRom));
      await shownSlot(page, other);
      const runs = await resultsSoFar(page);
      await page.evaluate((id, lookLast) => {
        // The slot reads the file first, as it hears of the pick before Patch is pressed.
        if (lookLast) {
          const read = Blob.prototype.arrayBuffer;
          Blob.prototype.arrayBuffer = function held() {
            Blob.prototype.arrayBuffer = read;
            return new Promise((resolve, reject) => {
              window.endLook = () => read.call(this).then(resolve, reject);
            });
          };
        }
        document.getElementById(id).addEventListener('change', () => document.getElementById('patch').click(),
                                                     {once: true});
      }, c.slot, c.lookLast);
      await pick(page, c.slot, c.file);
      await nextResult(page, runs);
      if (c.lookLast) {
        await page.evaluate(() => window.endLook());
        await settled(page);
      }
      const shown = await shownResult(page);
      // The slot's own look, which came while the run went on, stands after it.
      if (c.refused) {
        await assertRefusedInSlot(page, shown, c.slot, c.line);
      } else {
        assert.equal(shown.line, c.line);
        assert.deepEqual((await shownSlot(page, c.slot)).refused, []);
      }
    });
  }
  fs.rmSync(over);
  await opened.assertStayedLocal();
}));

// The page's own sums in a Worker of this engine, from its source: SHA-1 at
// the edges of its padding (55, 56, 63, 64 bytes in the last block) fed
// whole and in chunks that end on either side of a block's edge, and CRC32;
// each against Node's own.
test('the page\'s own SHA-1 and CRC32, at the padding edges and chunk boundaries',
     () => withPage(suite, {}, async (opened) => {
  const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'checksums.js'), 'utf8').replace(/^export /gm, '');
  const sizes = [0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000];
  const chunkings = [[], [1], [63], [64], [65], [7, 7, 7], [55, 1], [64, 64], [100, 3]];
  const bytes = (size) => Buffer.from(Array.from({length: size}, (_, i) => (i * 131 + 17) & 0xFF));
  const got = await opened.page.evaluate((text, sizesGiven, chunksGiven) => new Promise((resolve, reject) => {
    const harness = `${text}
      self.onmessage = ({data}) => {
        const out = [];
        for (const size of data.sizes) {
          const bytes = Uint8Array.from({length: size}, (_, i) => (i * 131 + 17) & 0xFF);
          for (const chunks of data.chunkings) {
            const sha = new Sha1();
            let at = 0;
            for (const chunk of chunks) {
              sha.update(bytes.subarray(at, Math.min(size, at + chunk)));
              at = Math.min(size, at + chunk);
            }
            sha.update(bytes.subarray(at));
            out.push({size, chunks, sha1: hexOfBytes(sha.digest()), crc32: hexOf32(new Crc32().update(bytes).value())});
          }
        }
        self.postMessage(out);
      };`;
    const worker = new Worker(URL.createObjectURL(new Blob([harness], {type: 'text/javascript'})));
    worker.onmessage = ({data}) => resolve(data);
    worker.onerror = (event) => reject(new Error(event.message));
    worker.postMessage({sizes: sizesGiven, chunkings: chunksGiven});
  }), source, sizes, chunkings);
  assert.equal(got.length, sizes.length * chunkings.length);
  for (const {size, chunks, sha1: given, crc32: crc} of got) {
    assert.equal(given, sha1(bytes(size)), `SHA-1 of ${size} bytes in chunks of ${JSON.stringify(chunks)} and the rest`);
    assert.equal(crc, crc32Hex(bytes(size)), `CRC32 of ${size} bytes`);
  }
}));

// A browser may keep a connection to the suites' server open, idle after a
// request or before its first one: the server's close() must not wait for
// the browser to drop it.
test('the suites\' server closes while a browser keeps connections open', {timeout: 20000}, async () => {
  const server = await serveFolder(site);
  const {port} = new URL(server.url);
  const connect = () => new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => resolve(socket));
    socket.on('error', reject);
  });
  const silent = await connect();
  const kept = await connect();
  const answered = new Promise((resolve) => kept.once('data', resolve));
  kept.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n');
  assert.match(String(await answered), /^HTTP\/1\.1 200/);
  const ended = [silent, kept].map((socket) => new Promise((resolve) => socket.once('close', resolve)));
  await server.close();
  await Promise.all(ended);
});

// The descendants of this process whose command names start with `name`.
function ownProcesses(name) {
  const rows = childProcess.execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], {encoding: 'utf8'}).trim().split('\n')
      .map((row) => row.trim().split(/\s+/));
  const parent = new Map(rows.map(([pid, ppid]) => [pid, ppid]));
  const mine = (pid) => {
    for (let at = parent.get(pid); at && at !== '0'; at = parent.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  return rows.filter(([pid, , comm]) => comm.startsWith(name) && mine(pid)).map(([pid]) => Number(pid));
}

test('a page whose engine crashes fails alone, with the engine\'s words, and the next page opens', async (t) => {
  if (!suite.engine.can('crashSession')) {
    t.diagnostic(`${suite.engine}: its driver cannot ${suite.engine.cannot.crashSession}; WebDriver's session is what ` +
                 'must be opened anew');
    return;
  }
  const opened = await open();
  const crashed = ownProcesses(suite.engine.pageProcess);
  assert.ok(crashed.length > 0, 'the page runs in a web process of its own');
  for (const pid of crashed) process.kill(pid, 'SIGKILL');
  await assert.rejects(patchOnPage(opened, {e8: onDisk(kShort), n80: onDisk(kRom)}), /crash/i);
  await assert.rejects(opened.page.evaluate(() => 1), /crash/i, 'the page says what became of it');
  await withPage(suite, {}, async (next) => {
    const native = runNative(hostTool, scratch, {'e8.rom': kShort, 'n80.rom': kRom});
    const shown = await patchOnPage(next, {e8: onDisk(kShort), n80: onDisk(kRom)});
    assert.equal(shown.line, native.line);
    await next.assertStayedLocal();
  });
});
