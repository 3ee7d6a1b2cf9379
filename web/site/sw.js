// Offline use: every file of the page is fetched from its origin as usual and kept, and served
// from what was kept when the network is gone. Nothing but the page's own files is kept.
const Kept = 'velmora-vazode-page';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const kept = await caches.open(Kept);
    try {
      const fetched = await fetch(request);
      if (fetched.ok) await kept.put(request, fetched.clone());
      return fetched;
    } catch (offline) {
      const answer = await kept.match(request, { ignoreSearch: true });
      if (answer) return answer;
      throw offline;
    }
  })());
});
