// The page once loaded over http(s): its service worker keeps the site's
// files, so that a reload offline, and a new page with the server gone,
// patch as the native tool does; a new release takes over on the next load
// and leaves no cache of the last one; its manifest makes it installable. From
// disk and from an origin that is not secure none of it runs, and nothing
// fails. Engine and origin as ROMPATCH_ENGINE and ROMPATCH_ORIGIN say (see
// page_test.js); each case over http serves a copy of the site of its own,
// at an origin of its own.
//   ROMPATCH_SITE=build-web/site ROMPATCH_HOST_TOOL=build/rompatch ROMPATCH_ORIGIN=http node tests/page/offline_test.js
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');

const {extension, target} = require('./images');
const {pageSuite, withPage} = require('./fixture');
const {runNative} = require('./native_tool');
const {shareStub} = require('./share_stub');
const {patchOnPage, serveFolder} = require('../../browsers/page_driver');

const {hostTool, scratch, site, suite} = pageSuite('rompatch-offline-', __filename);
const kRoot = path.resolve(__dirname, '..', '..');
const kWorker = 'service_worker.js';
// The page's policy, exactly: its own service worker and manifest, and
// nothing else beside what it admitted before them.
const kPolicy = "default-src 'none'; script-src 'self' file: 'wasm-unsafe-eval'; worker-src 'self' blob:; " +
                "manifest-src 'self'; style-src 'self' file:; img-src data: 'self'; form-action 'none'; base-uri 'none'";

const kE8 = extension(0x2000, 0x0123);
const kN80 = target(0x8000);
const e8File = path.join(scratch, 'picked.bin');
const n80File = path.join(scratch, 'picked.img');
fs.writeFileSync(e8File, kE8);
fs.writeFileSync(n80File, kN80);

// A patch through the page, with the line and the download of the native
// tool, which it returns. Without `pick`, the slots are patched as they
// are; `pick` may also name the files to pick for some slots.
async function assertPatches(opened, {pick = true} = {}) {
  const native = runNative(hostTool, scratch, {'e8.rom': kE8, 'n80.rom': kN80});
  assert.equal(native.status, 0, native.line);
  const shown = await patchOnPage(opened, pick === true ? {e8: e8File, n80: n80File} : pick || {});
  assert.equal(shown.line, native.line);
  const download = await opened.download(() => opened.page.click('#download'));
  assert.equal(download.name, 'n80.rom');
  assert.ok(download.bytes.equals(native.n80), 'the download holds the bytes that the native tool wrote');
  return native;
}

// A copy of the site in a folder of its own, served on 127.0.0.1 until the test ends.
let copies = 0;
async function servedCopy(t) {
  const folder = path.join(scratch, `site-${++copies}`);
  fs.cpSync(site, folder, {recursive: true});
  const server = await serveFolder(folder);
  t.after(() => server.close());
  return {folder, server};
}

// The texts that the release's web zip puts beside the page for its reader,
// which the page never loads, and so its worker does not keep.
const kTextsBeside = ['CHANGELOG.md', 'LICENSE', 'README.md', 'THIRD-PARTY-NOTICES.txt'];

// A constant that the build wrote into the service worker of the site in
// `folder` (its release, the files it keeps).
const workerConstant = (folder, name) =>
  JSON.parse(new RegExp(`^const ${name} = (.*);$`, 'm').exec(fs.readFileSync(path.join(folder, kWorker), 'utf8'))[1]);

// The name that the cache of the site in `folder` must have: the release
// and a SHA-256 over the files that its worker names, computed here.
function cacheName(folder) {
  const release = workerConstant(folder, 'kRelease');
  const files = workerConstant(folder, 'kSiteFiles');
  const sum = crypto.createHash('sha256');
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(folder, name));
    sum.update(`${name}\0${bytes.length}\0`).update(bytes);
  }
  return `rompatch-${release}-${sum.digest('hex')}`;
}

// What the page's origin keeps: the names of its caches, and the files of
// each, relative to the page's folder.
const kept = (page) => page.evaluate(async () => {
  const folder = new URL('./', location.href).href;
  const caches = {};
  for (const name of await window.caches.keys()) {
    const requests = await (await window.caches.open(name)).keys();
    caches[name] = requests.map((request) => request.url.slice(folder.length)).sort();
  }
  return caches;
});

// Once the page's service worker controls it.
const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 20000});

const version = (page) => page.evaluate(() => document.documentElement.dataset.version);

if (suite.origin === 'http') {
  test('the first load registers the worker, which controls the page and keeps every file of the site ' +
       'in a cache named for the release and the files', async (t) => {
    const {folder, server} = await servedCopy(t);
    await withPage(suite, {where: server.url}, async (opened) => {
      await controlled(opened.page);
      const everyFile = fs.readdirSync(folder).filter((name) => name !== kWorker && !kTextsBeside.includes(name)).sort();
      assert.deepEqual(await kept(opened.page), {[cacheName(folder)]: everyFile});
      assert.match(cacheName(folder), new RegExp(`^rompatch-${await version(opened.page)}-[0-9a-f]{64}$`));
      assert.equal(await opened.page.evaluate(() => document.querySelector('link[rel="manifest"]').href),
                   `${server.url}manifest.webmanifest`);
      await opened.assertStayedLocal();
    });
  });

  test('offline, a reload and a new page at the folder patch as the native tool does', async (t) => {
    const {server} = await servedCopy(t);
    await withPage(suite, {where: server.url}, async (opened) => {
      await controlled(opened.page);
      if (opened.engine.can('offline')) {
        await opened.engine.goOffline(opened.page);
      } else {
        t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.offline}, so the server is stopped ` +
                     'instead');
        await server.close();
      }
      await opened.reload();
      await controlled(opened.page);
      await assertPatches(opened);
      await opened.assertStayedLocal();
    });

    // A cold start: no server at all, a new page at the folder itself.
    await server.close();
    await withPage(suite, {where: server.url, file: ''}, async (again) => {
      assert.equal(await again.page.evaluate(() => location.pathname), '/');
      await controlled(again.page);
      await assertPatches(again);
      await again.assertStayedLocal();
    });
  });

  test('a new release takes over on the next load, and the last one\'s cache is gone', async (t) => {
    const {folder, server} = await servedCopy(t);
    await withPage(suite, {where: server.url}, async (opened) => {
      await controlled(opened.page);
      const before = await version(opened.page);
      const oldName = cacheName(folder);
      // The site of another version, built into the same folder.
      const index = path.join(folder, 'index.html');
      fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replaceAll(before, '9.9.9'));
      const files = workerConstant(folder, 'kSiteFiles');
      childProcess.execFileSync(process.execPath, [path.join(kRoot, 'cmake', 'web', 'service_worker.js'),
                                                   path.join(folder, kWorker), path.join(kRoot, 'web', kWorker),
                                                   '9.9.9', folder, ...files]);
      const newName = cacheName(folder);
      assert.notEqual(newName, oldName);

      // The next load is the last release's, from its cache; the new one is
      // installed meanwhile, and takes over.
      await opened.reload();
      assert.equal(await version(opened.page), before);
      await opened.page.waitForFunction(async (name) => (await window.caches.keys()).join() === name, {timeout: 20000},
                                        newName);
      await opened.reload();
      await controlled(opened.page);
      assert.equal(await version(opened.page), '9.9.9');
      assert.deepEqual(Object.keys(await kept(opened.page)), [newName]);
      await assertPatches(opened);
      await opened.assertStayedLocal();
    });
  });

  test('the manifest makes the page installable, with icons of its own origin', async (t) => {
    const {folder, server} = await servedCopy(t);
    await withPage(suite, {where: server.url}, async (opened) => {
      await controlled(opened.page);
      const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.webmanifest'), 'utf8'));
      assert.equal(manifest.short_name, 'rompatch');
      assert.match(manifest.name, /^rompatch/);
      assert.equal(manifest.display, 'standalone');
      assert.equal(new URL(manifest.start_url, server.url).href, server.url);
      assert.equal(new URL(manifest.scope, server.url).href, server.url);
      assert.ok(manifest.icons.length > 0, 'icons');
      // Files shared with the installed page are POSTed as a form to its own
      // folder, of the types that its slots' choosers offer.
      const accepted = /accept="([^"]*)"/.exec(fs.readFileSync(path.join(folder, 'index.html'), 'utf8'))[1].split(',');
      const {action, method, enctype, params} = manifest.share_target;
      assert.deepEqual({method, enctype}, {method: 'POST', enctype: 'multipart/form-data'});
      assert.ok(new URL(action, server.url).href.startsWith(server.url), 'the share target is in the page\'s folder');
      assert.equal(params.files.length, 1);
      assert.deepEqual([...params.files[0].accept].sort(), [...accepted].sort());
      for (const type of ['application/octet-stream', '.rom', '.bin', '.zip']) assert.ok(accepted.includes(type), type);
      for (const icon of manifest.icons) {
        const url = new URL(icon.src, `${server.url}manifest.webmanifest`);
        assert.equal(url.origin, new URL(server.url).origin, `${icon.src} comes from the page's origin`);
        const png = fs.readFileSync(path.join(folder, url.pathname.slice(1)));
        assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG', `${icon.src} is a PNG`);
        assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, `the size of ${icon.src}`);
      }
      if (!opened.engine.can('installability')) {
        t.diagnostic(`${opened.engine}: its driver cannot ${opened.engine.cannot.installability}`);
      } else {
        const {manifest: url, errors, installabilityErrors} = await opened.engine.installability(opened.page);
        assert.equal(url, `${server.url}manifest.webmanifest`);
        assert.deepEqual(errors, []);
        assert.deepEqual(installabilityErrors, []);
      }
      await opened.assertStayedLocal();
    });
  });

  // Files that the installed page is opened with, as the browser hands them
  // over (its launch queue, made here ahead of the page's scripts, for no
  // driver installs the page): each goes to the slot of its name, or to the
  // empty one, and the patch is the native tool's on e8.rom and n80.rom.
  const kLaunches = [
    {name: 'both named for their slots, n80.rom first', files: [['n80.rom', kN80], ['e8.rom', kE8]]},
    {name: 'n80.rom, and a file of another name after it', files: [['n80.rom', kN80], ['extension.bin', kE8]]},
    {name: 'a file of another name, then e8.rom', files: [['image.img', kN80], ['E8.ROM', kE8]]},
    {name: 'two files of other names, in the order of the slots', files: [['a.bin', kE8], ['b.bin', kN80]]},
  ];
  test('files that the installed page is opened with go to their slots', async (t) => {
    const {server} = await servedCopy(t);
    // In place of the browser's own, which hands a page that no one installed nothing.
    const launchQueue = () => {
      Object.defineProperty(window, 'launchQueue', {configurable: true, value: {setConsumer: (consumer) => {
        window.launched = consumer;
      }}});
    };
    for (const c of kLaunches) {
      await t.test(c.name, async (tc) => {
        if (!suite.engine.can('scriptBeforeLoad')) {
          tc.diagnostic(`${suite.engine}: its driver cannot ${suite.engine.cannot.scriptBeforeLoad}, so it cannot hand ` +
                        'the page files');
          return;
        }
        await withPage(suite, {where: server.url, beforeLoad: launchQueue}, async (opened) => {
          await opened.page.evaluate((files) => window.launched({files: files.map(([name, base64]) => ({
            getFile: async () => new File([Uint8Array.from(atob(base64), (char) => char.charCodeAt(0))], name),
          }))}), c.files.map(([name, bytes]) => [name, bytes.toString('base64')]));
          await opened.page.waitForFunction(
              () => ['e8', 'n80'].every((id) => document.getElementById(id).files.length === 1), {timeout: 10000});
          await assertPatches(opened, {pick: false});
          await opened.assertStayedLocal();
        });
      });
    }
  });

  // Files shared with the installed page, as the browser sends them: a form
  // POSTed to the manifest's share target, here from a page of the same
  // folder that has no policy of its own (the page's forbids its forms to
  // send anything), for no driver installs the page. The service worker
  // keeps them and sends the page, which puts each in the slot of its name or
  // in an empty one; the patch is the native tool's on e8.rom and n80.rom,
  // and nothing of the shared files is left in the browser's caches.
  const kShares = [
    {name: 'e8.rom and n80.rom, n80.rom first', files: [['n80.rom', kN80], ['e8.rom', kE8]],
     slots: {e8: 'e8.rom', n80: 'n80.rom'}},
    {name: 'n80.rom, and a file of another name before it', files: [['extension.bin', kE8], ['N80.ROM', kN80]],
     slots: {e8: 'extension.bin', n80: 'N80.ROM'}},
    {name: 'a file of another name alone, into the first empty slot; n80.rom picked then', files: [['ext.img', kE8]],
     slots: {e8: 'ext.img', n80: null}, pick: {n80: n80File}},
    {name: 'a form without files', files: [], slots: {e8: null, n80: null},
     status: 'No file was shared with the page: pick the files here.'},
  ];
  test('files shared with the installed page go to their slots', async (t) => {
    const {folder, server} = await servedCopy(t);
    fs.writeFileSync(path.join(folder, 'send.html'), '<!doctype html><meta charset="utf-8"><title>A sender</title>' +
                                                       '<link rel="icon" href="data:,">\n');
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.webmanifest'), 'utf8'));
    const action = new URL(manifest.share_target.action, `${server.url}manifest.webmanifest`).href;
    const field = manifest.share_target.params.files[0].name;
    for (const c of kShares) {
      await t.test(c.name, () => withPage(suite, {where: server.url}, async (opened) => {
          await controlled(opened.page);
          await opened.page.goto(`${server.url}send.html`);
          await opened.page.evaluate((to, name, files) => {
            const form = document.createElement('form');
            Object.assign(form, {method: 'post', enctype: 'multipart/form-data', action: to});
            const input = document.createElement('input');
            Object.assign(input, {type: 'file', name, multiple: true});
            const transfer = new DataTransfer();
            for (const [file, base64] of files) {
              transfer.items.add(new File([Uint8Array.from(atob(base64), (char) => char.charCodeAt(0))], file,
                                          {type: 'application/octet-stream'}));
            }
            input.files = transfer.files;
            form.append(input);
            document.body.append(form);
            // Once this script has returned, for the page goes.
            setTimeout(() => form.submit(), 0);
          }, action, field, c.files.map(([name, bytes]) => [name, bytes.toString('base64')]));
          await opened.arrived(server.url);
          // Until the slots have their files, or the page says why not.
          const filled = Object.keys(c.slots).filter((slot) => c.slots[slot] !== null);
          await opened.page.waitForFunction((ids) => (ids.length > 0 && ids.every((id) => document.getElementById(id).files.length === 1)) ||
                                                     document.getElementById('status').textContent !== '',
                                            {timeout: 10000}, filled);
          const placed = await opened.page.evaluate(() => ({
            slots: Object.fromEntries(['e8', 'n80'].map((id) => {
              const {files} = document.getElementById(id);
              return [id, files.length === 1 ? files[0].name : files.length === 0 ? null : `${files.length} files`];
            })),
            status: document.getElementById('status').textContent,
          }));
          assert.deepEqual(placed, {slots: c.slots, status: c.status || ''});
          assert.deepEqual(await opened.page.evaluate(() => window.caches.keys()), [cacheName(folder)]);
          if (filled.length > 0) await assertPatches(opened, {pick: c.pick || false});
          await opened.assertStayedLocal();
      }));
    }
  });
} else {
  test(`from ${suite.origin === 'disk' ? 'disk' : 'an origin that is not secure'}, no worker is registered ` +
       'and no manifest linked, and nothing fails', async () => {
    // The site holds them, for when it is served over http(s).
    for (const name of [kWorker, 'manifest.webmanifest']) assert.ok(fs.existsSync(path.join(site, name)), `the site's ${name}`);
    await withPage(suite, {}, async (opened) => {
      await assertPatches(opened);
      const seen = await opened.page.evaluate(async () => ({
        manifests: document.querySelectorAll('link[rel="manifest"]').length,
        registered: 'serviceWorker' in navigator ?
            await navigator.serviceWorker.getRegistrations().then((all) => all.length, () => 0) : 0,
        controlled: 'serviceWorker' in navigator && navigator.serviceWorker.controller !== null,
      }));
      assert.deepEqual(seen, {manifests: 0, registered: 0, controlled: false});
      await opened.assertStayedLocal();
    });
  });
}

test('the page\'s policy admits its own service worker and manifest, and nothing more',
     () => withPage(suite, {}, async (opened) => {
  const policy = await opened.page.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute('content'));
  assert.equal(policy, kPolicy);
  await opened.assertStayedLocal();
}));

// The patched n80.rom offered to share beside the download, wherever the
// browser can share the file; the download stays. A share cancelled says
// nothing; one that fails says why.
const kPatched = 'Patched: the download is ready.';
const kShareCases = [
  {name: 'no navigator.canShare: no Share', canShare: null},
  {name: 'canShare refuses the file: no Share', canShare: false},
  {name: 'shared: the file handed over is the patched n80.rom', canShare: true, ends: null, status: kPatched},
  {name: 'cancelled: nothing is said', canShare: true, ends: {name: 'AbortError', message: 'Share canceled'},
   status: kPatched},
  {name: 'refused: the status says why', canShare: true, ends: {name: 'NotAllowedError', message: 'Permission denied'},
   status: 'Not shared: Permission denied. The download is still ready.'},
];
test('the patched n80.rom can be shared where the browser can share files', async (t) => {
  for (const c of kShareCases) {
    await t.test(c.name, async (tc) => {
      if (!suite.engine.can('scriptBeforeLoad')) {
        tc.diagnostic(`${suite.engine}: its driver cannot ${suite.engine.cannot.scriptBeforeLoad}, so it cannot stand ` +
                      'in for the share sheet');
        return;
      }
      await withPage(suite, {beforeLoad: `(${shareStub})(${JSON.stringify({canShare: c.canShare, ends: c.ends})})`},
                     async (opened) => {
        const native = await assertPatches(opened);
        const button = () => opened.page.evaluate(() => {
          const share = document.getElementById('share');
          return share && {hidden: share.hidden, shown: share.getBoundingClientRect().height > 0};
        });
        if (!c.canShare) {
          assert.deepEqual(await button(), {hidden: true, shown: false});
        } else {
          assert.deepEqual(await button(), {hidden: false, shown: true});
          // Beside the download, on its line, apart from it as from any control.
          const [link, share] = await opened.page.evaluate(() => ['download', 'share'].map((id) => {
            const {left, right, top, bottom} = document.getElementById(id).getBoundingClientRect();
            return {left, right, middle: (top + bottom) / 2};
          }));
          assert.ok(share.left - link.right >= 8, `Share is ${share.left - link.right} px right of the download`);
          assert.ok(Math.abs(share.middle - link.middle) < 2, 'Share is on the download\'s line');
          await opened.page.click('#share');
          await opened.page.waitForFunction(() => window.handedToShare.length === 1, {timeout: 10000});
          const handed = await opened.page.evaluate(async () => {
            const [data] = window.handedToShare;
            const files = await Promise.all(data.files.map(async (file) => {
              const bytes = new Uint8Array(await file.arrayBuffer());
              let text = '';
              for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
              return {name: file.name, isFile: file instanceof File, base64: btoa(text)};
            }));
            // The page's answer to the share, once it has had one.
            await new Promise((resolve) => setTimeout(resolve, 0));
            return {files, status: document.getElementById('status').textContent};
          });
          assert.deepEqual(handed.files.map(({name, isFile}) => ({name, isFile})), [{name: 'n80.rom', isFile: true}]);
          assert.ok(Buffer.from(handed.files[0].base64, 'base64').equals(native.n80),
                    'the shared file holds the bytes that the native tool wrote');
          assert.equal(handed.status, c.status);
          // The download is still there, and shown; a new pick takes both away.
          assert.deepEqual(await opened.page.evaluate(() => {
            const download = document.getElementById('download');
            return {href: download.hasAttribute('href'), shown: download.getBoundingClientRect().height > 0};
          }), {href: true, shown: true});
          await opened.page.click('[data-clears="e8"]');
          assert.deepEqual(await button(), {hidden: true, shown: false});
        }
        await opened.assertStayedLocal();
      });
    });
  }
});
