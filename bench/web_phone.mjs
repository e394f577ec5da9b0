// bench/web_phone.mjs -- the cabinet on a phone over a slow network, in
// Debian's headless Chromium, measured, not asserted:
//
//   bash tools/dev.sh web && (cd tests/web && npm ci)
//   flock /tmp/pinchwell-timing.lock node bench/web_phone.mjs [SITE ...]
//
// SITE defaults to build-web/site; several sites are measured one after the
// other (an older build beside a newer, say). The phone: 390 x 844 CSS px at
// 3 screen pixels per CSS pixel, touch, on the slow mobile profile of the
// page-speed tools (1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip, the
// processor slowed four times). It prints, for each site:
// - its size on disk;
// - three first visits, each in a new browser profile (an empty cache): the
//   time from the start of the navigation to the cabinet's first frame, and
//   the bytes fetched before it (every response that ended by then, headers
//   included);
// - three later visits, the site coming from the service worker's cache;
// - the frames the game draws a second on that processor, over 5 s while
//   the sounds arrive, over 5 s from the tune's arrival (its decode) and
//   over 5 s once all of them are in.
// The site is served as a host with compressed copies would serve it: a
// file's .gz beside it goes to a browser that takes gzip.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as d from '../tests/web/device.mjs';
import * as h from '../tests/web/harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sites = process.argv.slice(2).map((s) => path.resolve(s));
if (sites.length === 0) sites.push(path.join(root, 'build-web/site'));

const PROFILE = {download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150};
const CPU = 4;
const VISITS = 3;

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.png': 'image/png', '.mp3': 'audio/mpeg', '.wav': 'audio/wav',
               '.webmanifest': 'application/manifest+json'};

async function serve(dir) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                     'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding'};
    let body = file;
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '') && fs.existsSync(`${file}.gz`)) {
      body = `${file}.gz`;
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = fs.statSync(body).size;
    res.writeHead(200, headers);
    fs.createReadStream(body).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// The sounds the site carries, each fetched and decoded after the first frame.
const soundsOf = (dir) => fs.readdirSync(path.join(dir, 'Data')).filter((n) => /\.(wav|mp3)$/i.test(n)).length;

function size(dir) {
  let n = 0;
  for (const e of fs.readdirSync(dir, {withFileTypes: true})) {
    const p = path.join(dir, e.name);
    n += e.isDirectory() ? size(p) : fs.statSync(p).size;
  }
  return n;
}

// The phone on the slow profile, the page opened; its first game frame (the
// canvas's third picture: black, the loading text, the cabinet) awaited.
async function visit(browser, url) {
  const page = await browser.newPage();
  await d.emulate(page, d.PHONES[1]);
  await page.emulateNetworkConditions(PROFILE);
  await page.emulateCPUThrottling(CPU);
  await h.openCabinet(browser, url, {page});
  const end = Date.now() + 60000;
  while ((await h.watch(page)).presents < 3 && Date.now() < end) await h.sleep(100);
  const [black, loading, frame] = (await h.watch(page)).times;
  const bytes = await page.evaluate((at) => {
    const all = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    return all.filter((e) => e.responseEnd > 0 && e.responseEnd <= at)
      .reduce((n, e) => n + (e.transferSize || 0), 0);
  }, frame);
  return {page, black, loading, frame, bytes};
}

// The game's frames a second on the slowed processor, from one count of
// them every 250 ms after the first frame: over 5 s from 2 s on, while the
// sounds still arrive; over the 5 s from when the last sound file reached
// the decoder (the tune, the largest, comes last); and over 5 s once every
// sound is in. The tune comes in pieces, one an animation frame: the
// sounds are in once, for 500 ms, every decode has ended and none has
// been added. A window that did not come within 60 s is null.
async function rates(page, sounds) {
  const t0 = Date.now();
  const counts = [];  // [ms since the first frame, frames]
  let handed = null;
  let settled = null;
  let still = null;
  let known = -1;
  for (;;) {
    const w = await h.watch(page);
    const now = Date.now() - t0;
    counts.push([now, w.frames]);
    const ended = w.decodes.filter((e) => e.length !== null || e.failed).length;
    if (handed === null && w.decodes.length >= sounds) handed = now;
    const quiet = ended >= sounds && ended === w.decodes.length;
    if (!quiet) still = null;
    else if (still === null || w.decodes.length !== known) still = now;
    known = w.decodes.length;
    if (settled === null && still !== null && now - still >= 500) settled = now;
    const done = (at) => at !== null && now >= at + 5000;
    if ((now >= 7000 && done(handed) && done(settled)) || now > 60000) break;
    await h.sleep(250);
  }
  const over = (from) => {
    if (from === null) return null;
    const a = counts.find(([at]) => at >= from);
    const b = counts.find(([at]) => at >= from + 5000);
    return a && b ? (b[1] - a[1]) / ((b[0] - a[0]) / 1000) : null;
  };
  return {arriving: over(2000), tune: over(handed), after: over(settled)};
}

// Waits until the page's service worker holds the site (or gives up: an
// older site has none).
async function keptOffline(page) {
  const end = Date.now() + 90000;
  while (Date.now() < end) {
    const ready = await page.evaluate(async () => {
      if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return false;
      return (await caches.keys()).length > 0;
    }).catch(() => false);
    if (ready) return true;
    await h.sleep(500);
  }
  return false;
}

const ms = (x) => `${(x / 1000).toFixed(2)} s`;
const kb = (x) => `${(x / 1000).toFixed(0)} KB`;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

for (const site of sites) {
  const server = await serve(site);
  try {
    console.log(`${site}: ${kb(size(site))} on disk`);
    console.log(`  a 390 x 844 phone at 3x, ${PROFILE.download * 8 / 1e6} Mbit/s, ${PROFILE.latency} ms, ` +
                `processor slowed ${CPU}x`);
    const cold = [];
    const warm = [];
    let fps = null;
    // an older site may have no offline copy
    let offline = fs.existsSync(path.join(site, 'sw.js'));
    for (let i = 0; i < VISITS; i++) {
      const chromium = await h.launch();
      try {
        const first = await visit(chromium.browser, server.url);
        cold.push(first);
        console.log(`  empty cache: first frame ${ms(first.frame)}, ${kb(first.bytes)} fetched before it ` +
                    `(the program running at ${ms(first.black)}, its pictures loaded from ${ms(first.loading)})`);
        if (i === 0) {
          fps = await rates(first.page, soundsOf(site));
        }
        if (offline) offline = await keptOffline(first.page);
        await first.page.close();
        // the closed page's process winds down (its sounds, its program) for
        // a moment: a visit started meanwhile shares the processor with it,
        // and runs every task about 1.6 times as long
        await h.sleep(3000);
        if (offline) {
          const again = await visit(chromium.browser, server.url);
          warm.push(again);
          console.log(`  from the service worker: first frame ${ms(again.frame)}, ${kb(again.bytes)} fetched ` +
                      `(the program running at ${ms(again.black)}, its pictures loaded from ${ms(again.loading)})`);
          await again.page.close();
        }
      } finally {
        await chromium.close();
      }
    }
    console.log(`  median: empty cache ${ms(median(cold.map((v) => v.frame)))} ` +
                `(${kb(median(cold.map((v) => v.bytes)))})` +
                (warm.length ? `, from the service worker ${ms(median(warm.map((v) => v.frame)))}` : ', no offline copy'));
    const f = (x) => (x === null ? 'not within 60 s' : x.toFixed(1));
    console.log(`  frames a second on the slowed processor: ${f(fps.arriving)} while the sounds arrive, ` +
                `${f(fps.tune)} over the tune's decode, ${f(fps.after)} once they are all in`);
  } finally {
    server.close();
  }
}
