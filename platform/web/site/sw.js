// sw.js -- the cabinet offline: the whole site, kept in one cache named
// after the build's content, so that once visited the game starts and plays
// with the network off. The build fills in the list of files and the hash
// (cmake/web_sw.cmake).
//
// A file the host does not give (a sound taken away) is left out of the
// copy, as a missing file is left out of the game, and the pages are told
// which; only the page and the program themselves must be there, or there
// is no offline copy at all (and the pages are told that).
//
// A newer site is fetched whole into a cache of its own while the old one
// plays on; it takes over at the next start (page.js asks it to, before
// anything has been played), never in the middle of a game, and the old
// cache goes then. The files are fetched past the browser's HTTP cache, so
// a new cache never holds a file of the old site.
//
// DEPENDENCIES: a browser with service workers, a secure origin (https or
// localhost).
'use strict';
var BUILD = '@PW_SITE_HASH@';
var FILES = [@PW_SITE_FILES@];
var CACHE = 'pinchwell-' + BUILD;

function url(name) {
  return name.split('/').map(encodeURIComponent).join('/');
}

// What the site cannot start without.
var NEEDED = ['./', 'index.html', 'page.js', 'pinchwell.js', 'pinchwell.wasm'];

function tell(detail) {
  return self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(function (pages) {
    pages.forEach(function (page) { page.postMessage(detail); });
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var names = ['./'].concat(FILES);
    return Promise.all(names.map(function (name) {
      var u = name === './' ? name : url(name);
      return fetch(new Request(u, {cache: 'no-cache'})).then(function (response) {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return cache.put(u, response).then(function () { return null; });
      }).catch(function (e) {
        return {name: name, why: e.message};
      });
    })).then(function (failed) {
      failed = failed.filter(Boolean);
      var lost = failed.filter(function (f) { return NEEDED.indexOf(f.name) >= 0; });
      if (lost.length > 0) {
        return tell({pinchwell: 'no-offline-copy', files: lost}).then(function () {
          throw new Error('no offline copy: ' + lost[0].name + ': ' + lost[0].why);
        });
      }
      if (failed.length > 0) return tell({pinchwell: 'kept-without', files: failed});
    });
  }));
});

self.addEventListener('message', function (event) {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) {
      return n.indexOf('pinchwell-') === 0 && n !== CACHE;
    }).map(function (n) { return caches.delete(n); }));
  }).then(function () {
    return self.clients.claim();
  }).then(function () {
    // the pages it has just taken: those opened with the old site start again
    return self.clients.matchAll({type: 'window'});
  }).then(function (pages) {
    pages.forEach(function (page) { page.postMessage('new-site'); });
  }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, {ignoreSearch: request.mode === 'navigate'}).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
