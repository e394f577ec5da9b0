// bench/web.mjs -- the web build's figures in Debian's headless Chromium,
// measured, not asserted:
//
//   bash tools/dev.sh web && cmake --build build-web --target bench-site
//   (cd tests/web && npm ci)
//   flock /tmp/pinchwell-timing.lock node bench/web.mjs [SITE] [MEASURING_SITE]
//
// SITE defaults to build-web/site, MEASURING_SITE (the same program counting
// its heap calls) to build-web/bench-site. It prints:
// - the first frame: five first visits, each in a new browser profile, from
//   the start of the navigation to the canvas's first picture, its loading
//   text and its first game frame;
// - a frame's work: each frame of the game is one task of the page (the
//   game's thread wound back in, its frame drawn, the canvas's putImageData,
//   the thread wound out to wait), timed over a whole scripted game;
// - heap calls of the program, over the game and afterwards, and the page's
//   JavaScript heap.
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as h from '../tests/web/harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const measuring = path.resolve(process.argv[3] || path.join(root, 'build-web/bench-site'));
const BUDGET = 1000 / 60;

// Before the page's scripts: every timer task and every putImageData timed
// while on, and the sounds started (by their decoded length).
function timeTasks() {
  const w = window;
  w.pwBench = {on: false, tasks: [], puts: [], started: []};
  const setTimeout = w.setTimeout;
  w.setTimeout = function (f, ms, ...rest) {
    if (typeof f !== 'function') return setTimeout(f, ms, ...rest);
    return setTimeout(function (...args) {
      const t0 = performance.now();
      try {
        return f.apply(this, args);
      } finally {
        if (w.pwBench.on) w.pwBench.tasks.push(performance.now() - t0);
      }
    }, ms, ...rest);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const t0 = performance.now();
    const r = put.apply(this, args);
    if (w.pwBench.on) w.pwBench.puts.push(performance.now() - t0);
    return r;
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    w.pwBench.started.push(this.buffer ? this.buffer.length : 0);
    return start.apply(this, args);
  };
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  const mean = v.reduce((s, x) => s + x, 0) / v.length;
  return {n: v.length, mean, median: at(0.5), p95: at(0.95), p99: at(0.99), max: v[v.length - 1]};
}

const ms = (x) => `${x.toFixed(3)} ms`;
const line = (name, s) => console.log(`  ${name}: ${s.n} frames, mean ${ms(s.mean)}, median ${ms(s.median)}, ` +
                                      `p95 ${ms(s.p95)}, p99 ${ms(s.p99)}, max ${ms(s.max)}`);

async function key(page, name, hold) {
  await page.keyboard.down(name);
  await h.sleep(hold);
  await page.keyboard.up(name);
}

// Three coins and a fourth refused, three plays (the claw let down for 3 s,
// Tab held as it carries home), then the result if nothing was won.
async function wholeGame(page) {
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('F5');
    await h.sleep(150);
  }
  for (let p = 0; p < 3; p++) {
    await key(page, 'z', 800 + 400 * p);
    await h.sleep(200);
    await key(page, 'x', 3000);
    await h.sleep(1500);
    await key(page, 'Tab', 7000);
    await h.sleep(1500);
  }
  await h.sleep(17000);
}

// After the game: refused coins and the "Press F5" line, for 10 s.
async function afterwards(page) {
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press('F5');
    await h.sleep(400);
    await key(page, 'z', 100);
    await h.sleep(500);
  }
}

async function firstFrames() {
  const server = await h.serve(site);
  const rows = [];
  try {
    for (let i = 0; i < 5; i++) {
      const chromium = await h.launch();
      try {
        const {page} = await h.openCabinet(chromium.browser, server.url);
        await h.sleep(3000);
        rows.push((await h.watch(page)).times.slice(0, 3));
      } finally {
        await chromium.close();
      }
    }
  } finally {
    server.close();
  }
  console.log('First frame after navigation from 127.0.0.1 (five first visits, new profile each):');
  for (const [black, loading, frame] of rows) {
    console.log(`  canvas black ${ms(black)}, loading text ${ms(loading)}, first frame ${ms(frame)}`);
  }
  const frames = rows.map((r) => r[2]).sort((a, b) => a - b);
  console.log(`  first frame: median ${ms(frames[2])}, slowest ${ms(frames[4])} (budget 1500 ms)`);
}

// The cabinet of the folder in a new headless Chromium, its tasks timed,
// for fn; everything ended afterwards.
async function withCabinet(dir, fn) {
  const server = await h.serve(dir);
  const chromium = await h.launch();
  try {
    const page = await chromium.browser.newPage();
    await page.evaluateOnNewDocument(timeTasks);
    await h.openCabinet(chromium.browser, server.url, {page});
    await fn(page);
  } finally {
    await chromium.close();
    server.close();
  }
}

async function frameWork() {
  await withCabinet(site, async (p) => {
    await h.sleep(2000);
    await p.evaluate(() => { window.pwBench.on = true; });
    const t0 = Date.now();
    const f0 = (await h.watch(p)).frames;
    await wholeGame(p);
    const seconds = (Date.now() - t0) / 1000;
    const frames = (await h.watch(p)).frames - f0;
    const bench = await p.evaluate(() => ({tasks: window.pwBench.tasks, puts: window.pwBench.puts}));
    console.log(`A frame's work over a whole game (${seconds.toFixed(1)} s, ${(frames / seconds).toFixed(2)} ` +
                `frames a second; budget ${ms(BUDGET)}, 10 % of it ${ms(BUDGET / 10)}):`);
    line('the frame (game, copy, putImageData)', stats(bench.tasks));
    line('putImageData alone', stats(bench.puts));
  });
}

async function allocations() {
  await withCabinet(measuring, async (p) => {
    const cdp = await p.createCDPSession();
    const calls = () => p.evaluate(() => [Module._pw_alloc_calls(), Module._pw_heap_in_use()]);
    const jsHeap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    await h.sleep(2000);
    const [c0, b0] = await calls();
    const f0 = (await h.watch(p)).frames;
    await wholeGame(p);
    const [c1, b1] = await calls();
    const f1 = (await h.watch(p)).frames;
    const j1 = await jsHeap();
    await afterwards(p);
    const [c2, b2] = await calls();
    const f2 = (await h.watch(p)).frames;
    await p.evaluate(() => Module._pw_alloc_watch());
    await afterwards(p);
    const [c3, b3] = await calls();
    const f3 = (await h.watch(p)).frames;
    const stacks = await p.evaluate(() => [0, 1, 2, 3].map((i) => Module._pw_alloc_stack(i))
      .filter((s) => s !== 0).map((s) => UTF8ToString(s)));
    const j2 = await jsHeap();
    // the JavaScript garbage made between collections, while nothing is pressed
    await jsHeap();
    const u0 = (await cdp.send('Runtime.getHeapUsage')).usedSize;
    const g0 = (await h.watch(p)).frames;
    await h.sleep(1000);
    const u1 = (await cdp.send('Runtime.getHeapUsage')).usedSize;
    const g1 = (await h.watch(p)).frames;
    const decodes = (await h.watch(p)).decodes;
    const started = await p.evaluate(() => window.pwBench.started);
    console.log('Heap calls of the program (malloc and its relatives, the measuring build):');
    console.log(`  the whole game: ${c1 - c0} calls in ${f1 - f0} frames (heap in use ${b0} -> ${b1} bytes)`);
    console.log(`  refused coins and the "Press F5" line afterwards: ${c2 - c1} calls in ${f2 - f1} frames ` +
                `(heap in use ${b1} -> ${b2} bytes)`);
    console.log(`  the same again: ${c3 - c2} calls in ${f3 - f2} frames (heap in use ${b2} -> ${b3} bytes)`);
    for (const stack of stacks) console.log(`  what allocated:\n${stack}`);
    console.log(`  sounds started: ${started.length}, of ${new Set(started).size} different ones ` +
                `(of ${decodes.length} decoded)`);
    console.log(`The page's JavaScript heap after a collection: ${j1} bytes after the game, ${j2} bytes ` +
                `${f3 - f1} frames later; ${u1 - u0} bytes made in ${g1 - g0} idle frames ` +
                `(${((u1 - u0) / Math.max(1, g1 - g0)).toFixed(0)} a frame)`);
  });
}

await firstFrames();
await frameWork();
await allocations();
