// The page's service worker: it keeps the site's files, the program among
// them (in page.js), so that the page loads without its server once it
// was loaded over http(s). The build writes ahead of this the release
// (kRelease, the version that the footer carries), a SHA-256 over the site's
// files (kSum) and their names (kSiteFiles); a cache is named for both, so
// that a new release keeps its files apart from those of the last one, and
// the last one's cache is deleted once the new one takes over.
const kPrefix = 'rompatch-';
const kCacheName = `${kPrefix}${kRelease}-${kSum}`;

// A new release takes over as soon as it is kept (skipWaiting, then claim),
// so the next load is the new release's; no page is reloaded under its user,
// for a page already holds all it needs (its script has run, its Worker
// comes from a Blob) and fetches nothing more of the site.
self.addEventListener('install', (event) => {
  // Each file from the server as it is now, not from the browser's cache.
  event.waitUntil(caches.open(kCacheName)
    .then((cache) => cache.addAll(kSiteFiles.map((name) => new Request(name, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(kPrefix) && name !== kCacheName)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site's files from the cache, the folder itself as its index.html; any
// other request goes to the network as it would without this worker. The
// cache is looked into, never opened: a worker that a new release replaced
// may still answer a request of its page, and must not make its cache again
// once that is deleted.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  if (event.request.method === 'POST' && url.pathname === `${scope.pathname}${kShareAction}`) {
    event.respondWith(keepShared(event.request));
    return;
  }
  if (event.request.method !== 'GET') return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!kSiteFiles.includes(name)) return;
  event.respondWith(caches.match(name, {cacheName: kCacheName}).then((kept) => kept || fetch(event.request)));
});

// Files shared with the installed page (its manifest's share target) come
// as a form POSTed to the page's folder + kShareAction. They are kept for
// the page in a cache of their own (kSharedCache, no release's, so a release
// that takes over meanwhile leaves it): each file's bytes under the action's
// name and its place (share/1, share/2, ...), then their names under the
// action's name, and the page is loaded with ?shared, where it takes them
// out into its slots and deletes the cache. Kept so, they reach the page
// even if this worker is stopped before the page loads. A body that is no
// form keeps nothing, and the page says that nothing came. offline.js reads
// the same names.
const kShareAction = 'share';
const kSharedCache = 'shared-files';

async function keepShared(request) {
  try {
    const form = await request.formData();
    // A form's file field that holds nothing sends a file without a name.
    const files = form.getAll('files').filter((file) => file instanceof File && file.name !== '');
    await caches.delete(kSharedCache);
    const cache = await caches.open(kSharedCache);
    for (const [i, file] of files.entries()) {
      await cache.put(`${kShareAction}/${i + 1}`, new Response(file, {headers: {'Content-Type': file.type}}));
    }
    await cache.put(kShareAction, new Response(JSON.stringify(files.map((file) => file.name)),
                                               {headers: {'Content-Type': 'application/json'}}));
  } catch {
    await caches.delete(kSharedCache);
  }
  return Response.redirect(new URL('./?shared', self.registration.scope).href, 303);
}
