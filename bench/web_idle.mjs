// bench/web_idle.mjs -- the page's main thread while the cabinet stands idle
// with the tune playing, and while the crane moves, in Debian's headless
// Chromium: drawing only what changed against drawing every frame whole
// (the program's PINCHWELL_WHOLE_FRAMES=1), side by side in one run.
//
//   bash tools/dev.sh web && (cd tests/web && npm ci)
//   flock /tmp/pinchwell-timing.lock node bench/web_idle.mjs [SITE] [ROUNDS] [SECONDS] [SCALE]
//
// The share is the browser's own account of the main thread's tasks
// (DevTools' Performance.getMetrics TaskDuration) over the seconds
// measured, in the 1000 x 900 desktop window at 1x; with SCALE 3, in a
// window of 1280 x 720 CSS pixels at 3 screen pixels each (a 3840 x 2160
// screen at 300 %), where the page shows the picture at 4x; with SCALE
// phone, an upright phone's 390 x 844 CSS pixels at 3 each, where the page
// shows its scaled copy (sharp bilinear), and beside the three ways a
// fourth: only what changed, but the copy made whole each frame, as the
// page made it before it copied only the frame's parts; with SCALE wide, a
// 1920 x 1080 window at 1x, where the sizing rule gives the page's stage its
// picture sharp bilinear at about 1.5x. A key the game
// does not read (A) starts the sound first, as a player's first key does.
// Beside it, the same account of a blank page whose only work is a timer
// to the next 1/60 s of the absolute clock, as the program's wait sets
// one: what any page that keeps the pace costs this browser; and whole
// frames on a plain canvas (neither desynchronized nor in plain memory),
// as the page drew before it asked for either.
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as h from '../tests/web/harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const rounds = Number(process.argv[3] || 3);
const seconds = Number(process.argv[4] || 10);
const phone = process.argv[5] === 'phone';
const wide = process.argv[5] === 'wide';
const scale = phone ? 3 : wide ? 1 : Number(process.argv[5] || 1);
const viewport = phone ? {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}
  : wide ? {width: 1920, height: 1080, deviceScaleFactor: 1}
  : scale === 1 ? null : {width: 3840 / scale, height: 2160 / scale, deviceScaleFactor: scale};

// Before the page's scripts, on the Module the page makes: the program's
// environment (whole: every frame drawn whole), or the page's scaled copy
// made whole after every frame, whatever the frame changed (copy).
function aroundModule({whole, copy}) {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      if (whole) m.pinchwellEnv = {PINCHWELL_WHOLE_FRAMES: '1'};
      if (copy) {
        const presented = m.pinchwellPresented;
        m.pinchwellPresented = () => presented(null, 0);
      }
      module = m;
    },
  });
}

async function taskSeconds(cdp) {
  const {metrics} = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Before the page's scripts: the game's canvas made as a plain one.
function plainCanvas() {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, options) {
    return get.call(this, kind, kind === '2d' && options ? {alpha: options.alpha} : options);
  };
}

const framesRun = (page) => page.evaluate(() => window.pinchwellFrames || 0);

async function share(page, cdp, ms) {
  const f0 = await framesRun(page);
  const c0 = await taskSeconds(cdp);
  const t0 = performance.now();
  await h.sleep(ms);
  const c1 = await taskSeconds(cdp);
  const t1 = performance.now();
  const f1 = await framesRun(page);
  return {share: 100 * (c1 - c0) * 1000 / (t1 - t0), fps: (f1 - f0) * 1000 / (t1 - t0)};
}

// A blank page that only keeps the pace, counting its wake-ups as frames.
function keepPace() {
  window.pinchwellFrames = 0;
  const start = performance.now();
  const tick = () => {
    const n = ++window.pinchwellFrames;
    const ms = start + (n + 1) * 1000 / 60 - performance.now();
    setTimeout(tick, ms > 0 ? ms : 0);
  };
  setTimeout(tick, 1000 / 60);
}

async function measureBare() {
  const b = await h.launch();
  try {
    const page = await b.browser.newPage();
    if (viewport) await page.setViewport(viewport);
    await page.goto('about:blank');
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.evaluate(keepPace);
    await h.until('the blank page keeping the pace', async () => (await framesRun(page)) >= 120);
    return await share(page, cdp, seconds * 1000);
  } finally {
    await b.close();
  }
}

async function measure(url, {whole, plain, copy}) {
  const b = await h.launch();
  try {
    const page = await b.browser.newPage();
    if (viewport) await page.setViewport(viewport);
    if (whole || copy) await page.evaluateOnNewDocument(aroundModule, {whole, copy});
    if (plain) await page.evaluateOnNewDocument(plainCanvas);
    const {problems} = await h.openCabinet(b.browser, url, {page});
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await h.frames(page, 60, 'the cabinet running');
    // the game's canvas itself, or the page's scaled copy of it
    const shown = await page.evaluate(() => {
      const view = document.getElementById('view');
      return view.hidden ? 'canvas' : `${view.dataset.scale} copy ${view.width}x${view.height}`;
    });
    await page.keyboard.press('a');
    await h.until('the tune playing', async () => (await h.watch(page)).audio.includes('running'));
    await h.frames(page, 120, 'two seconds of frames');
    const idle = await share(page, cdp, seconds * 1000);
    await page.keyboard.press('F5');
    await h.frames(page, 20, 'the coin taken');
    await page.keyboard.down('z');
    const moving = await share(page, cdp, Math.min(seconds, 8) * 1000);
    await page.keyboard.up('z');
    if (problems.length) console.error(`  (the page said: ${problems.join('; ')})`);
    return {idle, moving, shown};
  } finally {
    await b.close();
  }
}

const ways = [
  {name: 'damage', label: 'damage', whole: false},
  {name: 'whole', label: 'whole ', whole: true},
  {name: 'plain', label: 'whole, plain canvas', whole: true, plain: true},
  ...(phone ? [{name: 'copy', label: 'damage, copy made whole', copy: true}] : []),
];

const server = await h.serve(site);
try {
  const got = {damage: [], whole: [], plain: [], copy: []};
  const bare = [];
  for (let r = 1; r <= rounds; r++) {
    const p = await measureBare();
    bare.push(p.share);
    console.log(`round ${r} blank : ${p.share.toFixed(2)} % (${p.fps.toFixed(1)} wake-ups/s)`);
    for (const way of ways) {
      const m = await measure(server.url, way);
      got[way.name].push(m);
      console.log(`round ${r} ${way.label}: idle ${m.idle.share.toFixed(2)} % ` +
                  `(${m.idle.fps.toFixed(1)} frames/s), crane moving ${m.moving.share.toFixed(2)} % ` +
                  `(${m.moving.fps.toFixed(1)} frames/s), shown as ${m.shown}`);
    }
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const med = (way, k) => median(got[way].map((m) => m[k].share));
  const [di, wi, dm, wm] = [med('damage', 'idle'), med('whole', 'idle'), med('damage', 'moving'),
                            med('whole', 'moving')];
  const [pi, pm] = [med('plain', 'idle'), med('plain', 'moving')];
  console.log(`\n| page, ${phone ? 'phone' : wide ? '1920 x 1080' : scale + 'x'} | idle, only what changed | idle, whole frames | ratio ` +
              '| crane moving, only what changed | crane moving, whole frames | ratio |');
  console.log('| --- | --- | --- | --- | --- | --- | --- |');
  console.log(`| main thread | ${di.toFixed(2)} % | ${wi.toFixed(2)} % | ${(di / wi).toFixed(2)} ` +
              `| ${dm.toFixed(2)} % | ${wm.toFixed(2)} % | ${(dm / wm).toFixed(2)} |`);
  console.log(`\nWhole frames on a plain canvas: idle ${pi.toFixed(2)} %, crane moving ${pm.toFixed(2)} %; ` +
              `only what changed against them: idle ${(di / pi).toFixed(2)}, ` +
              `crane moving ${(dm / pm).toFixed(2)}`);
  if (phone) {
    const [ci, cm] = [med('copy', 'idle'), med('copy', 'moving')];
    console.log(`Only what changed, the copy made whole: idle ${ci.toFixed(2)} %, crane moving ` +
                `${cm.toFixed(2)} %; copying only the parts against it: idle ${(di / ci).toFixed(2)}, ` +
                `crane moving ${(dm / cm).toFixed(2)}`);
  }
  console.log(`A blank page keeping the pace: ${median(bare).toFixed(2)} % ` +
              `(rounds ${bare.map((v) => v.toFixed(2)).join(', ')})`);
} finally {
  server.close();
}
