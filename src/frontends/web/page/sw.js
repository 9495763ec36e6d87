// SPDX-License-Identifier: MIT
// The page's service worker: it keeps one version of the page's files (the
// build writes their names and digests below) and serves the page from it,
// so that a second visit works with no network. A version is taken whole or
// not at all: each file fetched must have the digest written here, or the
// new version is not installed (the server was half updated; the next visit
// tries again), and a page is served only from the version that controls
// it. A new version waits until the page says it may take over.
'use strict';

const Files = /* FILES */ {};
const Version = /* VERSION */ '';
const Cache = 'm13paint-' + Version;
// Kept at once, for the page to start offline; the rest of the version's
// files (the notices, the installed page's icons) when first asked for.
const AtOnce = ['index.html', 'm13paint-page.js', 'm13paint.js', 'm13paint.wasm', 'manifest.webmanifest', 'icon-32.png'];
// A browser that asks for French before English keeps the page's French
// too, which it has just loaded, so that it starts offline in French.
const French = /^fr/i.test([...(self.navigator.languages || []), 'en'].find((tag) => /^(en|fr)\b/i.test(tag)));
if (French) AtOnce.push('m13paint-fr.js', 'manifest-fr.webmanifest');

// The first 128 bits of a file's SHA-256, as make-worker.mjs writes them:
// ample to tell one version of a file from another, at half the bytes.
async function digest(bytes) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(hash.subarray(0, 16), (b) => b.toString(16).padStart(2, '0')).join('');
}
// Whether `response` is this version's `name`.
async function ours(name, response) {
  return (await digest(await response.clone().arrayBuffer())) === Files[name];
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(Cache);
    for (const name of AtOnce) {
      // The copy the page has just loaded costs nothing: the browser's own,
      // taken as it is. Only a missing copy or one of another version is
      // asked of the server.
      let response = await fetch(new Request(name, { cache: 'force-cache' }));
      if (!response.ok || !(await ours(name, response))) response = await fetch(new Request(name, { cache: 'no-cache' }));
      if (!response.ok) throw new Error(name + ': the server answered ' + response.status);
      if (!(await ours(name, response))) throw new Error(name + ' is not the one of version ' + Version);
      await cache.put(name, response);
    }
  })().catch(async (error) => {
    await caches.delete(Cache);
    throw error;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('m13paint-') && name !== Cache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url), scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '') name = 'index.html';
  // Anything else (a recording beside the page) comes from the server.
  if (!(name in Files)) return;
  event.respondWith((async () => {
    const cache = await caches.open(Cache);
    const kept = await cache.match(name);
    if (kept) return kept;
    const response = await fetch(request);
    // Kept only if it is this version's own: never half of another.
    if (response.ok && (await ours(name, response))) await cache.put(name, response.clone());
    return response;
  })());
});
