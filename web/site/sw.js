// Offline from the first visit: every file of the page is kept when the worker installs, and the
// network is asked first but what was kept answers when it fails or is slow, so that a bad
// connection does not hang the page. Each build keeps its files under its own version; a new
// build's worker takes over at once, lets go of the old files and the page offers to reload.
// Nothing but the page's own files is kept.

// Written by web/build-site.mjs when the page is built: the page's files and a hash of them all.
const Build = { version: 'unbuilt', files: [] };

const Family = 'velmora-vazode-';
const Kept = `${Family}${Build.version}`;
const Patience = 3000; // ms the network has before what was kept answers

self.addEventListener('install', (event) => event.waitUntil((async () => {
  const kept = await caches.open(Kept);
  // Past the browser's own cache: a file kept must be the one this build serves.
  await kept.addAll(Build.files.map((file) => new Request(file, { cache: 'reload' })));
  await self.skipWaiting();
})()));

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name.startsWith(Family) && name !== Kept) await caches.delete(name);
  }
  await self.clients.claim();
})()));

// A name that carries the hash of its bytes names those bytes for good: kept, it is answered at once.
const Hashed = /\.[0-9a-f]{10}\.[A-Za-z0-9]+$/;

async function answer(request) {
  if (Hashed.test(new URL(request.url).pathname)) {
    const kept = await caches.match(request, { cacheName: Kept });
    if (kept) return kept;
  }
  const fetched = fetch(request);
  const waited = new Promise((resolve) => setTimeout(resolve, Patience, 'slow'));
  const first = await Promise.race([fetched, waited]).catch(() => 'failed');
  if (first instanceof Response && first.status < 500) return first;
  const kept = await caches.match(request, { cacheName: Kept, ignoreSearch: true });
  // With nothing kept, the network's answer is the only one, however late.
  return kept ?? fetched;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(request));
});
