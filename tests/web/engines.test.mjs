// The cabinet's main cases in each of the three engines (engines.mjs): one
// case in one engine a run (node engines.test.mjs CASE, the engine in
// PW_ENGINE), as ctest names them (web_<engine>_<case>):
//   first-frame  the first frame pixel for pixel the cabinet's model and the
//                desktop build's
//   play         a coin, then Move (Z) held: the crane a pixel a frame
//   touch        on a phone's screen, the touch buttons beside the picture,
//                a tapped coin and a held Move moving the crane
//   sound        the sound waiting for the first gesture, saying so, and then
//                running
//   offline      the service worker keeping the site, and a reload with the
//                host gone starting and playing the game
//   result       a game's end: the view scrolled down to the lower cabinet,
//                whose picture came after the first frame, pixel for pixel
//                bg.png's
//   demo         a game played in this engine to its end, shared as a link,
//                played back in the other two to the same final frame (the
//                score and pocket money on it) as it ended on here
// A case the engine cannot run, or an engine this machine lacks, ends with
// exit 77 (a skip to ctest), saying what is missing.
//
// Run as a script (node engines.test.mjs), not under node --test, so that
// a skip can end the run with its own exit code.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';
import zlib from 'node:zlib';

import * as d from './device.mjs';
import * as e from './engines.mjs';
import * as h from './harness.mjs';
import * as scrolled from './scrolled.mjs';

const ENGINE = process.env.PW_ENGINE;
const CASE = process.argv[2];
const data = path.join(h.SITE, 'Data');

// What an engine cannot do that a case needs, by case.
const LACKS = {
  touch: {webkit: 'WebKitGTK\'s WebDriver has no touch input: a touch action reaches the page as a mouse ' +
                  '(pointerType "mouse", no touch events), and its window has no coarse pointer'},
};

function skip(why) {
  console.log(`SKIP web_${ENGINE}_${CASE}: ${why}`);
  process.exit(77);
}

const missing = e.missing(ENGINE);
if (missing) skip(`${e.NAMES[ENGINE] || ENGINE}: ${missing}`);
if (LACKS[CASE]?.[ENGINE]) skip(LACKS[CASE][ENGINE]);

// The cabinet served and opened in a new browser of the engine, its first
// frame drawn; everything ended by the returned close().
async function cabinet({touch = false, strict = false, dir = h.SITE, url = ''} = {}) {
  const b = await e.launch(ENGINE, {touch, strict});
  const server = await e.serve(dir, ENGINE);
  const page = await b.newPage();
  return {b, server, page, async close() {
    await b.close();
    server.close();
  }};
}

async function shown(c, model, url = c.server.url) {
  const opened = await e.openCabinet(c.b, url, {page: c.page});
  const {bad} = await h.firstFrame(c.page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  return opened;
}

const count = async (page) => (await h.watch(page)).frames;

// The frames the game ran between two moments, bounded from both sides:
// action() runs between two counts, so what it did reached the game after
// the first count and before the second.
async function around(page, action) {
  const before = await count(page);
  await action();
  return [before, await count(page)];
}

// The crane after Move was held from the first of two bounded moments to
// the second: it moves a pixel for each frame the game ran with it held,
// which lies between the shortest and the longest the bounds allow (and a
// frame more, for the frame that reads a key pressed on its way).
async function heldMove(t, page, down, up, what) {
  const start = await around(page, down);
  await h.frames(page, 60, `frames with ${what} held`);
  const end = await around(page, up);
  const shortest = end[0] - start[1];
  const longest = end[1] - start[0];
  const found = await h.crane(await h.still(page), data, shortest - 20, longest + 20);
  t.diagnostic(`${e.NAMES[ENGINE]}: ${what} held for ${shortest} to ${longest} frames, ` +
               `the crane moved ${found.x} px`);
  assert.ok(found.changed >= 50 && found.error < 0.5 && found.runner > found.error + 0.05,
            `no clear crane on the canvas: ${JSON.stringify(found)}`);
  assert.ok(found.x >= shortest - 1 && found.x <= longest + 1,
            `${what} held for ${shortest} to ${longest} frames moved the crane ${found.x} px`);
}

const CASES = {
  'first-frame': ['the first frame is the cabinet the pictures make, and the desktop build\'s', async () => {
    const model = await h.model(data);
    const desktop = await h.desktopFrame(h.GAME, data);
    const c = await cabinet();
    try {
      const opened = await e.openCabinet(c.b, c.server.url, {page: c.page});
      const {shot, bad} = await h.firstFrame(c.page, model);
      assert.equal(bad.length, 0, `the canvas is not the cabinet its pictures make (${bad.length} pixels off: ` +
                   `${h.describe(bad)})`);
      const apart = h.differences(shot, desktop, model.mask);
      assert.equal(apart.length, 0, `${apart.length} pixels differ from the desktop build's: ${h.describe(apart)}`);
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  play: ['a coin, then Z held, moves the crane a pixel a frame', async (t) => {
    const c = await cabinet();
    try {
      const opened = await shown(c, await h.model(data));
      const {page} = c;
      assert.equal((await h.crane(await h.canvas(page), data, -10, 10)).x, 0, 'the crane starts elsewhere');
      await page.keyboard.press('F5');
      await h.frames(page, 12, 'the coin taken');
      await heldMove(t, page, () => page.keyboard.down('z'), () => page.keyboard.up('z'), 'Z');
      // each frame the browser showed was put on the canvas in one task
      const {tasks} = await h.watch(page);
      assert.equal(tasks.split, 0, `${tasks.split} of ${tasks.shown} tasks put part of a frame`);
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  touch: ['on a phone the touch buttons stand beside the picture; a tapped coin and a held Move play', async (t) => {
    const c = await cabinet({touch: true});
    try {
      const {page} = c;
      const phone = d.PHONES[1];
      let finger;
      if (ENGINE === 'chromium') {
        const cdp = await d.emulate(page, phone);
        const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
        finger = {down: (p) => send('touchStart', [{...p, id: 1}]), up: () => send('touchEnd', [])};
      } else {
        await page.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr,
                                isMobile: true, hasTouch: true});
        let handle = null;
        finger = {down: async (p) => { handle = await page.touchscreen.touchStart(p.x, p.y); },
                  up: () => handle.end()};
      }
      const opened = await shown(c, await h.model(data));
      // Coin, Move, How to play, Menu, Hurry and Drop
      const l = await d.settled(page, (l) => l.buttons.length === 6);
      assert.equal(l.buttons.length, 6, `the touch layout shows ${l.buttons.length} buttons`);
      const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
      for (const b of l.buttons) {
        assert.ok(!overlap(b.rect, l.picture), `${b.name} covers the picture`);
        assert.ok(b.rect[2] <= l.viewport[2] + 0.01 && b.rect[3] <= l.viewport[3] + 0.01,
                  `${b.name} is outside the viewport`);
      }
      const at = async (name) => d.centre(page, `[aria-label="${name}"]`);
      const coin = await at('Coin');
      await finger.down(coin);
      await finger.up();
      await h.frames(page, 12, 'the coin taken');
      const move = await at('Move');
      await heldMove(t, page, () => finger.down(move), () => finger.up(), 'Move');
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  sound: ['the sound waits for the first gesture, saying so, and then runs', async () => {
    const c = await cabinet({strict: true});
    try {
      const opened = await e.openCabinet(c.b, c.server.url, {page: c.page});
      const {page} = c;
      const history = opened.sound;
      const waited = (s) => s.line && s.audio.join() === 'suspended' && s.active === false;
      await h.until('the page saying that sound waits for a gesture', async () => (await history()).some(waited),
                    {seen: history});
      const waiting = (await history()).find(waited);
      assert.equal(waiting.text, 'Sound starts with your first key press or click.');
      // a key the game does not read
      await page.keyboard.press('a');
      const running = (s) => !s.line && s.audio.join() === 'running';
      await h.until('the sound running after a key press, the line gone', async () => (await history()).some(running),
                    {seen: history});
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  offline: ['after one visit the service worker keeps the site, and it starts and plays with the host gone',
            async (t) => {
    const dir = h.copySite(h.tempDir('offline-site'));
    const c = await cabinet({dir});
    try {
      const model = await h.model(data);
      const opened = await shown(c, model);
      const {page} = c;
      const kept = () => page.evaluate(async () => {
        if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return null;
        const sw = await (await fetch('sw.js')).text();
        const build = sw.match(/var BUILD = '([0-9a-f]+)'/)[1];
        const files = JSON.parse(sw.match(/var FILES = (\[[^\]]*\])/)[1].replace(/,\s*\]/, ']'));
        const cache = await caches.open(`pinchwell-${build}`);
        const held = await Promise.all(files.map((f) => cache.match(f.split('/').map(encodeURIComponent).join('/'))));
        return {files: files.length, missing: files.filter((f, i) => !held[i])};
      }).catch((err) => ({error: String(err)}));
      // the page's service worker takes it over once the sounds are in; a
      // reload is the next start
      await h.until('the service worker holding the site', async () => {
        const k = await kept();
        if (k === null) await page.reload();
        return k && k.missing && k.missing.length === 0;
      }, {ms: 60000, every: 500, seen: kept});
      c.server.close();
      await page.reload();
      const {bad} = await h.firstFrame(page, model);
      assert.equal(bad.length, 0, `no first frame offline: ${h.describe(bad)}`);
      await page.keyboard.press('F5');
      await h.frames(page, 12, 'the coin taken offline');
      await heldMove(t, page, () => page.keyboard.down('z'), () => page.keyboard.up('z'), 'Z offline');
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  result: ['a game\'s end scrolls down to the lower cabinet, which came after the first frame, exactly', async (t) => {
    const c = await cabinet();
    try {
      const link = `${c.server.url}#demo=${zlib.deflateRawSync(scrolled.DEMO).toString('base64url')}`;
      const opened = await e.openCabinet(c.b, link, {page: c.page});
      const lower = scrolled.lowerCabinet(await scrolled.resting(c.page));
      t.diagnostic(`${e.NAMES[ENGINE]}: ${lower.checked} pixels of the lower cabinet, ${lower.bad.length} wrong`);
      assert.ok(lower.checked > 100000, `only ${lower.checked} pixels of the lower cabinet: not scrolled`);
      assert.equal(lower.bad.length, 0, `the lower cabinet is not bg.png's: ${h.describe(lower.bad)}`);
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
  }],

  demo: ['a game played here, shared as a link, ends on the same frame in the other engines', async (t) => {
    const others = e.ENGINES.filter((x) => x !== ENGINE && !e.missing(x));
    if (others.length === 0) skip('neither of the other engines is installed');
    const c = await cabinet();
    let link, last;
    try {
      const opened = await shown(c, await h.model(data));
      const {page} = c;
      for (let i = 0; i < 3; i++) {
        await page.keyboard.press('F5');
        await h.frames(page, 10, 'a coin taken');
      }
      await page.keyboard.down('z');
      await h.frames(page, 40, 'the crane moving');
      await page.keyboard.up('z');
      await h.frames(page, 20, 'the crane stopping');
      await page.keyboard.down('x');
      await h.frames(page, 70, 'the claw going down');
      await page.keyboard.up('x');
      await h.frames(page, 300, 'the play running out');
      // the game ends here: its last frame stays on the canvas
      await page.keyboard.press('Escape');
      last = await endedFrame(page);
      link = await shareLink(page);
      assert.deepEqual(await opened.problems(), []);
    } finally {
      await c.close();
    }
    const demo = zlib.inflateRawSync(Buffer.from(link.split(/[#&]demo=/)[1], 'base64url')).toString();
    assert.match(demo.trim().split('\n').at(-2), /^\d+ Escape$/, 'the link\'s game has no end');
    for (const other of others) {
      const b = await e.launch(other);
      const server = await e.serve(h.SITE, other);
      try {
        const opened = await e.openCabinet(b, `${server.url}#demo=${link.split(/[#&]demo=/)[1]}`);
        const shot = await endedFrame(opened.page);
        const apart = h.differences(shot, last);
        assert.equal(apart.length, 0, `in ${e.NAMES[other]} the game ends on another frame: ${h.describe(apart)}`);
        assert.deepEqual(await opened.problems(), [], `${e.NAMES[other]}'s page`);
      } finally {
        await b.close();
        server.close();
      }
    }
    t.diagnostic(`recorded in ${e.NAMES[ENGINE]} (${demo.trim().split('\n').length} lines), ended on the same ` +
                 `frame in ${others.map((o) => e.NAMES[o]).join(' and ')}`);
  }],
};

// The link the page's Share gives for the game on screen.
async function shareLink(page) {
  await page.evaluate(() => document.getElementById('pw-share').click());
  return h.until('the link shown', () => page.evaluate(() => document.getElementById('pw-link').value),
                 {ms: 10000});
}

// The canvas once the game on the page has ended (its last frame stays).
async function endedFrame(page) {
  await h.until('the game ended', () => page.evaluate(() => !document.getElementById('ended').hidden),
                {ms: 120000, every: 200});
  return h.canvas(page);
}

if (!CASES[CASE]) throw new Error(`no case called ${CASE}: ${Object.keys(CASES).join(', ')}`);
const [name, body] = CASES[CASE];
test(`${e.NAMES[ENGINE]}: ${name}`, body);
