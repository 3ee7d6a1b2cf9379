// Offline from the first visit: every file of the page is kept when the worker installs, taken
// from the browser's cache the page has just filled so that nothing is downloaded twice. What was
// kept answers at once, so that a bad connection does not hang the page; a name without a hash is
// checked with the network behind it. Each build keeps its files under its own version; a new
// build's worker takes over at once, lets go of the old files and the page offers to reload.
// Nothing but the page's own files is kept.

// Written by web/build-site.mjs when the page is built: the page's files and a hash of them all.
const Build = { version: 'unbuilt', files: [] };

const Family = 'velmora-vazode-';
const Kept = `${Family}${Build.version}`;
const Checking = 30000; // ms a check behind a kept file has before it is given up

// A name that carries the hash of its bytes names those bytes for good.
const Hashed = /\.[0-9a-f]{10}\.[A-Za-z0-9]+$/;
const NamedHashed = /[\w.-]+\.[0-9a-f]{10}\.[A-Za-z0-9]+/g;

self.addEventListener('install', (event) =>
  event.waitUntil(
    (async () => {
      const kept = await caches.open(Kept);
      // A hashed name in the browser's cache is this build's file as it is; any other name there
      // may be an older one, so it is asked again, which costs a 304 when it has not changed.
      await kept.addAll(
        Build.files.map(
          (file) => new Request(file, { cache: Hashed.test(file) ? 'default' : 'no-cache' }),
        ),
      );
      await self.skipWaiting();
    })(),
  ),
);

self.addEventListener('activate', (event) =>
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(Family) && name !== Kept) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  ),
);

// "/" and "/index.html" (with any query) are the one page, kept once as "./".
function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  if (url.pathname.endsWith('/index.html'))
    url.pathname = url.pathname.slice(0, -'index.html'.length);
  return url.href;
}

// A copy that names only files this build keeps replaces the kept one; one that names any other is
// a new build's, which that build's worker keeps, and which the browser is asked to look for.
async function check(key) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), Checking);
  try {
    const fresh = await fetch(key, { cache: 'no-cache', signal: abort.signal });
    if (!fresh.ok) return;
    const named = (await fresh.clone().text()).match(NamedHashed) ?? [];
    if (named.every((name) => Build.files.includes(name))) {
      await (await caches.open(Kept)).put(key, fresh);
    } else {
      await self.registration.update();
    }
  } catch {
    // Offline, or a network too slow to wait for: what is kept stays.
  } finally {
    clearTimeout(timer);
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const key = keyOf(request);
  const kept = caches.match(key, { cacheName: Kept }).catch(() => undefined);
  // With nothing kept, the network's answer is the only one, however late.
  event.respondWith(kept.then((found) => found ?? fetch(request)));
  if (!Hashed.test(new URL(key).pathname))
    event.waitUntil(kept.then((found) => found && check(key)));
});
