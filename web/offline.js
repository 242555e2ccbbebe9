// Offline use and installing, for a page served over http(s) alone: there
// the page links its manifest and registers its service worker, which keeps
// the site's files for the next load without the server. From disk, or from
// an origin that is not secure, neither is done: each engine refuses a
// service worker there, and a manifest linked from disk has Chromium log
// CORS errors on every load. The installed page may be handed files to open
// (the manifest's file handlers): each goes to the slot of its name, or to
// the empty one, as if picked there. It runs as page.js imports it, and
// launched files come later, once the form listens.
(() => {
  if (!/^https?:$/.test(location.protocol) || !window.isSecureContext || !('serviceWorker' in navigator)) return;
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  // A failure shows as the page's error; the page works on without it.
  navigator.serviceWorker.register('service_worker.js');
  if ('launchQueue' in window) window.launchQueue.setConsumer(openLaunched);
})();

const kSlots = ['e8', 'n80'];

async function openLaunched({files}) {
  const taken = new Set();
  const launched = await Promise.all(files.map((handle) => handle.getFile()));
  // Those named for a slot first, then the rest into the slots still empty.
  const byName = (file) => kSlots.find((slot) => file.name.toLowerCase() === `${slot}.rom`);
  const placed = launched.map((file) => ({file, slot: byName(file)}));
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
