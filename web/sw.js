// SPDX-License-Identifier: MIT
// The page's service worker: it keeps the files of this release, and serves them from its cache
// first, so that after one visit the page plays with no network. Each release (and each build of
// one) keeps its files under a name of its own; once it takes over, the older ones are dropped.
// It fetches nothing but the page's own files, from the page's own server.
'use strict';

const CACHE = 'bubblefish-@PROJECT_VERSION@-@PAGE_DIGEST@';
// The page's files, written in by the build from its one list of them.
const FILES = ['./', @PAGE_FILES@];

// Each file is asked for again, but what the browser already holds of it (the page has just
// fetched most of them) is only checked with the server, not fetched a second time. The page's
// address and index.html are one file, kept under both names.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.filter((file) => file !== 'index.html')
      .map((file) => new Request(file, { cache: 'no-cache' })))
      .then(() => cache.match('./'))
      .then((page) => cache.put('index.html', page)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('bubblefish-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
