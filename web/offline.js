// Offline use and installing, for a page served over http(s) alone: there
// the page links its manifest and registers its service worker, which keeps
// the site's files for the next load without the server. From disk, or from
// an origin that is not secure, neither is done: each engine refuses a
// service worker there, and a manifest linked from disk has Chromium log
// CORS errors on every load. The installed page may be handed files to open
// (the manifest's file handlers): each goes to the slot of its name, or to
// the empty one, as if picked there; so do files shared with it (the
// manifest's share target), which the service worker keeps for the page
// loaded with ?shared. It runs as page.js imports it, and launched or
// shared files come later, once the form listens.
const kSlots = ['e8', 'n80'];
// As service_worker.js keeps shared files.
const kShareAction = 'share';
const kSharedCache = 'shared-files';

(() => {
  if (!/^https?:$/.test(location.protocol) || !window.isSecureContext || !('serviceWorker' in navigator)) return;
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  // A failure shows as the page's error; the page works on without it.
  navigator.serviceWorker.register('service_worker.js');
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer(async ({files}) => openFiles(await Promise.all(files.map((handle) => handle.getFile()))));
  }
  if (new URLSearchParams(location.search).has('shared')) openShared();
})();

// The files shared with the page, out of the cache where the service worker
// kept them; the cache goes once they are read, and the page's address
// loses its ?shared, so that a reload takes nothing again.
async function openShared() {
  history.replaceState(null, '', location.pathname);
  const status = document.getElementById('status');
  let files = [];
  try {
    const names = await caches.match(kShareAction, {cacheName: kSharedCache});
    if (names) {
      files = await Promise.all((await names.json()).map(async (name, i) => {
        const kept = await caches.match(`${kShareAction}/${i + 1}`, {cacheName: kSharedCache});
        if (!kept) throw new Error(`${name} is missing`);
        const blob = await kept.blob();
        return new File([blob], name, {type: blob.type});
      }));
    }
    await caches.delete(kSharedCache);
  } catch (error) {
    status.textContent = `The shared files could not be read: ${error.message}. Pick them here.`;
    return;
  }
  if (files.length === 0) status.textContent = 'No file was shared with the page: pick the files here.';
  openFiles(files);
}

// Files handed to the page, launched or shared: each into the slot of its
// name, or into one still empty, through the slot's input as a pick.
function openFiles(files) {
  const taken = new Set();
  // Those named for a slot first, then the rest into the slots still empty.
  const byName = (file) => kSlots.find((slot) => file.name.toLowerCase() === `${slot}.rom`);
  const placed = files.map((file) => ({file, slot: byName(file)}));
  for (const each of placed) {
    if (each.slot && !taken.has(each.slot)) taken.add(each.slot);
    else each.slot = null;
  }
  for (const each of placed) {
    if (each.slot) continue;
    each.slot = kSlots.find((slot) => !taken.has(slot) && document.getElementById(slot).files.length === 0);
    if (each.slot) taken.add(each.slot);
  }
  for (const {file, slot} of placed) {
    if (!slot) continue;
    const input = document.getElementById(slot);
    const transfer = new DataTransfer();
    transfer.items.add(file);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', {bubbles: true}));
  }
}
