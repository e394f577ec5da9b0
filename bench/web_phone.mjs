// bench/web_phone.mjs -- the cabinet on a phone over a slow network, in
// Debian's headless Chromium, measured, not asserted:
//
//   bash tools/dev.sh web && (cd tests/web && npm ci)
//   flock /tmp/pinchwell-timing.lock node bench/web_phone.mjs [SITE ...]
//   PW_HOST_BROTLI=0 ... (a host that sends gzip only); PW_PHONE_VISITS=N
//
// SITE defaults to build-web/site; several sites are measured one after the
// other, in one run (an older build beside a newer, say). The phone: 390 x
// 844 CSS px at 3 screen pixels per CSS pixel, touch, on the slow mobile
// profile of the page-speed tools (1.6 Mbit/s down, 750 kbit/s up, 150 ms
// round trip, the processor slowed four times). The site is served as a
// common static host serves it (bench/web_host.mjs: a compressed copy
// beside a file where there is one, brotli before gzip, and text, scripts
// and WebAssembly gzip-compressed on the fly otherwise). It prints, for
// each site:
// - its size on disk;
// - three first visits, each in a new browser profile (an empty cache): the
//   time from the start of the navigation to the cabinet's first frame, and
//   the bytes fetched before it (every response that ended by then, headers
//   included), by kind: the page, its style and scripts; the program; the
//   pictures;
// - three later visits, the site coming from the service worker's cache;
// - the frames lost on that processor from the first frame on, over the
//   first visit's first 12 s (the sounds arrive and are decoded meanwhile),
//   each time between two frames counted in frames of 1/60 s less the one
//   it should be; the longest time between two frames, and when it came;
// - the frames the game draws a second, over 5 s while the sounds arrive,
//   over 5 s from the tune's arrival (its decode) and over 5 s once all of
//   them are in.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as d from '../tests/web/device.mjs';
import * as h from '../tests/web/harness.mjs';

import {serveAsHost, siteSize} from './web_host.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sites = process.argv.slice(2).map((s) => path.resolve(s));
if (sites.length === 0) sites.push(path.join(root, 'build-web/site'));

const PROFILE = {download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150};
const CPU = 4;
const VISITS = Number(process.env.PW_PHONE_VISITS || 3);
// PW_HOST_BROTLI=0: a host that sends gzip only
const BROTLI = process.env.PW_HOST_BROTLI !== '0';

// The sounds the site carries, each fetched and decoded after the first frame.
const soundsOf = (dir) => fs.readdirSync(path.join(dir, 'Data')).filter((n) => /\.(wav|mp3)$/i.test(n)).length;

// The phone on the slow profile, the page opened; its first game frame (the
// canvas's third picture: black, the loading text, the cabinet) awaited.
// Before the page's scripts: the time of each frame the game runs (the
// program counts them in window.pinchwellFrames).
function timeFrames() {
  const times = new Float64Array(8192);
  let n = 0;
  Object.defineProperty(window, 'pinchwellFrames', {
    configurable: true,
    get: () => n,
    set: (v) => {
      if (n < times.length) times[n] = performance.now();
      n = v;
    },
  });
  window.pwFrameTimes = () => Array.from(times.subarray(0, Math.min(n, times.length)));
}

// The kind of a fetched file, by its name.
const kindOf = (name) => (/\.wasm(\?|$)/.test(name) ? 'program'
  : /\.(png|webp)(\?|$)/.test(name) ? 'pictures' : /\.(mp3|wav)(\?|$)/.test(name) ? 'sounds' : 'page');

async function visit(browser, url) {
  const page = await browser.newPage();
  await d.emulate(page, d.PHONES[1]);
  await page.emulateNetworkConditions(PROFILE);
  await page.emulateCPUThrottling(CPU);
  await page.evaluateOnNewDocument(timeFrames);
  await h.openCabinet(browser, url, {page});
  const end = Date.now() + 60000;
  while ((await h.watch(page)).presents < 3 && Date.now() < end) await h.sleep(100);
  const [black, loading, frame] = (await h.watch(page)).times;
  const fetched = await page.evaluate((at) => {
    const all = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    return all.filter((e) => e.responseEnd > 0 && e.responseEnd <= at)
      .map((e) => [e.name, e.transferSize || 0]);
  }, frame);
  const kinds = {page: 0, program: 0, pictures: 0, sounds: 0};
  for (const [name, size] of fetched) kinds[kindOf(name)] += size;
  const bytes = fetched.reduce((n, [, size]) => n + size, 0);
  const files = fetched.map(([name, size]) => `${decodeURIComponent(new URL(name).pathname).slice(1) || '/'} ` +
                                              `${(size / 1000).toFixed(1)}`);
  return {page, black, loading, frame, bytes, kinds, files};
}

// The frames lost from the first frame on, over `seconds`: each time
// between two frames, in frames of 1/60 s, less the one it should be; and
// the longest such time, with when it ended (from the first frame).
async function lost(page, seconds) {
  const start = (await page.evaluate(() => window.pwFrameTimes()))[0];
  await page.waitForFunction((t, ms) => performance.now() > t + ms, {timeout: seconds * 1000 + 60000, polling: 250},
                             start, seconds * 1000);
  const times = (await page.evaluate(() => window.pwFrameTimes())).filter((t) => t <= start + seconds * 1000);
  let frames = 0;
  let longest = [0, 0];
  for (let i = 1; i < times.length; i++) {
    const gap = times[i] - times[i - 1];
    frames += Math.max(0, Math.round(gap * 60 / 1000) - 1);
    if (gap > longest[0]) longest = [gap, times[i] - start];
  }
  return {frames, longest: longest[0], at: longest[1], run: times.length};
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
  const server = await serveAsHost(site, {brotli: BROTLI});
  try {
    console.log(`${site}: ${kb(siteSize(site))} on disk`);
    console.log(`  a 390 x 844 phone at 3x, ${PROFILE.download * 8 / 1e6} Mbit/s, ${PROFILE.latency} ms, ` +
                `processor slowed ${CPU}x; served with ${BROTLI ? 'brotli or gzip' : 'gzip only'}`);
    const cold = [];
    const warm = [];
    let fps = null;
    let dropped = null;
    // an older site may have no offline copy
    let offline = fs.existsSync(path.join(site, 'sw.js'));
    for (let i = 0; i < VISITS; i++) {
      const chromium = await h.launch();
      try {
        const first = await visit(chromium.browser, server.url);
        cold.push(first);
        console.log(`  empty cache: first frame ${ms(first.frame)}, ${kb(first.bytes)} fetched before it ` +
                    `(page, style and scripts ${kb(first.kinds.page)}, program ${kb(first.kinds.program)}, ` +
                    `pictures ${kb(first.kinds.pictures)}; the program running at ${ms(first.black)}, ` +
                    `its pictures loaded from ${ms(first.loading)})`);
        if (i === 0) {
          console.log(`    fetched before it (KB): ${first.files.join(', ')}`);
          // (the page keeps the times of its frames meanwhile)
          fps = await rates(first.page, soundsOf(site));
          dropped = await lost(first.page, 12);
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
    console.log(`  frames lost from the first frame over 12 s: ${dropped.frames} of ${dropped.run + dropped.frames}; ` +
                `the longest time between two frames ${dropped.longest.toFixed(0)} ms, ` +
                `${ms(dropped.at)} after the first frame`);
    const f = (x) => (x === null ? 'not within 60 s' : x.toFixed(1));
    console.log(`  frames a second on the slowed processor: ${f(fps.arriving)} while the sounds arrive, ` +
                `${f(fps.tune)} over the tune's decode, ${f(fps.after)} once they are all in`);
  } finally {
    server.close();
  }
}
