// The cabinet on phones and tablets, emulated in headless Chromium: the
// whole picture in sight at the scale the page's rule gives, beside or under
// buttons a thumb can hit; the buttons playing as the keys do (a coin, Move
// held for a measured time moving the crane a pixel a frame, with the
// page's scaled copy keeping up, two fingers at once, a finger sliding
// off, a cancelled touch); and a page that neither zooms nor scrolls under
// a finger.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import * as d from './device.mjs';
import * as h from './harness.mjs';

const site = h.servedWithBrowser();
const data = path.join(h.SITE, 'Data');

const {stepOf, ruled} = d;

// Coin, Move, How to play, Menu, Hurry and Drop.
const BUTTONS = 6;

const inside = (r, outer, slack = 0.01) => r[0] >= outer[0] - slack && r[1] >= outer[1] - slack &&
                                           r[2] <= outer[2] + slack && r[3] <= outer[3] + slack;
const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

// (and a screen whose pixels are no whole number of CSS pixels in any step
// of up to 64 of them)
const DEVICES = [...d.PHONES.flatMap((p) => [p, d.turned(p)]), d.TABLET, d.turned(d.TABLET), d.DESKTOP,
                 {name: '400 x 800 at an odd ratio', width: 400, height: 800, dpr: 2.1234}];

test('on every screen the whole picture shows at the rule\'s size, the buttons beside it', async (t) => {
  const failed = [];
  for (const dev of DEVICES) {
    const page = await site.chromium.browser.newPage();
    try {
      await d.emulate(page, dev);
      const {problems} = await h.openCabinet(site.chromium.browser, site.server.url, {page});
      if (dev.desktop) {
        // a desktop with a mouse shows the buttons only when asked
        const l = await d.layout(page);
        assert.equal(l.buttons.length, 0, 'the desktop shows touch buttons unasked');
        await page.click('#buttons');
      }
      const room = (l) => [l.stage[2] - l.stage[0], l.stage[3] - l.stage[1]];
      const l = await d.settled(page, (l) => l.buttons.length === BUTTONS &&
                                Math.abs(l.picture[2] - l.picture[0] - ruled(room(l), l.dpr).width) < 0.5);
      const want = ruled(room(l), l.dpr);
      const width = l.picture[2] - l.picture[0];
      const height = l.picture[3] - l.picture[1];
      const bad = [];
      if (Math.abs(width - want.width) >= 0.5) bad.push(`${width} CSS px wide, the rule gives ${want.width}`);
      const slack = l.held ? stepOf(l.dpr) / l.dpr : 1;
      if (Math.abs(height * h.W - width * h.H) > h.W * slack) bad.push(`${width} x ${height} is not 4:3`);
      if (l.sharp !== want.sharp) bad.push(l.sharp ? 'a fractional scale where a whole one fits' : 'a whole scale');
      if (!inside(l.picture, l.viewport)) bad.push(`the picture ${l.picture} is outside the viewport`);
      if (l.buttons.length !== BUTTONS) bad.push(`${l.buttons.length} buttons shown`);
      // held sideways, the picture takes the whole height the stage has
      // (a larger picture wins over a whole number of screen pixels)
      if (dev.width > dev.height && !dev.desktop && room(l)[1] - height > stepOf(l.dpr) / l.dpr + 0.01 &&
          room(l)[0] - width > stepOf(l.dpr) / l.dpr + 0.01) {
        bad.push(`sideways, ${height} of the ${room(l)[1]} CSS px the stage has`);
      }
      for (const b of l.buttons) {
        const [bw, bh] = [b.rect[2] - b.rect[0], b.rect[3] - b.rect[1]];
        if (!inside(b.rect, l.viewport)) bad.push(`${b.name} is outside the viewport`);
        if (overlap(b.rect, l.picture)) bad.push(`${b.name} covers the picture`);
        if (bw < 48 || bh < 48) bad.push(`${b.name} is ${bw} x ${bh}`);
        if ((b.name === 'Move' || b.name === 'Drop') && (bw < 64 || bh < 64)) bad.push(`${b.name} is small`);
        for (const o of l.buttons) if (o !== b && overlap(o.rect, b.rect)) bad.push(`${b.name} covers ${o.name}`);
      }
      bad.push(...problems);
      t.diagnostic(`${dev.name} at ${dev.dpr}x: picture ${width.toFixed(2)} x ${height.toFixed(2)} CSS px ` +
                   `(${(width * l.dpr).toFixed(0)} screen px, ${l.sharp ? 'sharp bilinear' : 'whole'}), ` +
                   `room ${room(l).join(' x ')}${bad.length ? `: ${bad.join('; ')}` : ''}`);
      if (bad.length) failed.push(`${dev.name}: ${bad.join('; ')}`);
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(failed, []);
});

// Before the page's scripts: every key event the window sees, as the game's
// own handler sees it.
function recordKeys() {
  window.pwKeys = [];
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (e) => {
      window.pwKeys.push({type, code: e.code, key: e.key, at: performance.now(), trusted: e.isTrusted});
    }, true);
  }
}
const keys = (page) => page.evaluate(() => window.pwKeys.map((k) => `${k.type === 'keydown' ? '+' : '-'}${k.code}`));
// A finger's tap on the middle of the page's element.
const tapOn = async (page, finger, selector) => finger.tap(await d.centre(page, selector));

const held = (page) => page.$$eval('#pad button.held', (bs) => bs.map((b) => b.getAttribute('aria-label')));

// A phone with the cabinet's first frame drawn; its fingers.
async function phone(chromium, {before = []} = {}) {
  const page = await chromium.browser.newPage();
  const cdp = await d.emulate(page, d.PHONES[1]);
  await page.evaluateOnNewDocument(recordKeys);
  for (const script of before) await page.evaluateOnNewDocument(script);
  const model = await h.model(data);
  const opened = await h.openCabinet(chromium.browser, site.server.url, {page});
  const {bad} = await h.firstFrame(page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  const at = {};
  for (const name of ['Coin', 'Move', 'Drop', 'Hurry']) at[name] = await d.centre(page, `[aria-label="${name}"]`);
  return {...opened, cdp, finger: d.fingers(cdp), at};
}

// The game pixels where the page's scaled copy is not the game's canvas
// (each copied block's middle against its pixel), both read in one task,
// so between two frames; -1 when the page shows no copy.
async function copyOff(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const view = document.getElementById('view');
    if (view.hidden || view.width % screen.width !== 0) return -1;
    const [W, H, k] = [screen.width, screen.height, view.width / screen.width];
    const a = screen.getContext('2d').getImageData(0, 0, W, H).data;
    const b = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    let off = 0;
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const i = 4 * (y * W + x);
        const j = 4 * ((y * k + (k >> 1)) * view.width + x * k + (k >> 1));
        if (a[i] !== b[j] || a[i + 1] !== b[j + 1] || a[i + 2] !== b[j + 2]) off++;
      }
    }
    return off;
  });
}

// Runs action; the middle of the time it took, in seconds.
async function midpoint(action) {
  const t0 = performance.now();
  await action();
  return (t0 + performance.now()) / 2000;
}

test('a coin tapped shorter than a frame, then Move held, moves the crane a pixel a frame', async (t) => {
  const {page, problems, finger, at} = await phone(site.chromium);
  try {
    const x0 = (await h.crane(await h.canvas(page), data, -10, 10)).x;
    assert.equal(x0, 0, `the crane starts at x=${x0}`);
    // the touch's start and end one after the other, well inside a frame
    const coin = {...at.Coin, id: 1};
    await Promise.all([finger.set([coin]), finger.set([])]);
    const tap = await page.evaluate(() => {
      const k = window.pwKeys.filter((e) => e.code === 'F5');
      return k.length === 2 ? k[1].at - k[0].at : null;
    });
    assert.ok(tap !== null, 'the coin\'s tap sent no F5 down and up');
    t.diagnostic(`the coin's tap: F5 down for ${tap.toFixed(2)} ms`);
    await h.frames(page, 18, 'the coin taken');
    // the frames drawn while Move is held: on a busy machine fewer than 60 a
    // second, and the crane keeps to the frames
    const frames = async () => (await h.watch(page)).frames;
    const down = await midpoint(() => finger.set([{...at.Move, id: 2}]));
    const f0 = await frames();
    // the page copies only what each frame changed to its scaled view: the
    // copy stays the game's picture while the crane moves
    const offs = [];
    for (const until = performance.now() + 2000; performance.now() < until;) {
      offs.push(await copyOff(page));
      await h.sleep(150);
    }
    assert.deepEqual(await held(page), ['Move'], 'Move is not lit while held');
    const f1 = await frames();
    const up = await midpoint(() => finger.set([]));
    const found = await h.crane(await h.still(page, 'the crane stopped by letting go'), data, 20, 180);
    const seconds = up - down;
    t.diagnostic(`Move held ${seconds.toFixed(3)} s: the crane moved ${found.x} px in some ${f1 - f0} frames ` +
                 `(${(seconds * h.FPS).toFixed(1)} at 60 a second)`);
    assert.ok(found.changed >= 50 && found.error < 0.5 && found.runner > found.error + 0.05,
              `no clear crane on the canvas: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(found.x - (f1 - f0)) <= 5,
              `Move held for ${f1 - f0} frames moved the crane ${found.x} px`);
    offs.push(await copyOff(page));
    t.diagnostic(`the scaled copy against the game's canvas, pixels off in ${offs.length} looks: ${offs}`);
    assert.ok(offs.length >= 3 && offs.every((n) => n === 0),
              `the scaled copy is not the game's picture: ${offs} pixels off`);
    assert.deepEqual(await held(page), [], 'a button stays lit after its finger has gone');
    // the keys reach the page as the keyboard's would, not trusted
    const sent = await page.evaluate(() => window.pwKeys.map((k) => [k.type, k.code, k.key, k.trusted]));
    assert.deepEqual(sent, [['keydown', 'F5', 'F5', false], ['keyup', 'F5', 'F5', false],
                            ['keydown', 'KeyZ', 'z', false], ['keyup', 'KeyZ', 'z', false]]);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('two fingers hold Drop and Hurry together; sliding off and a cancel let go', async () => {
  const {page, problems, finger, at} = await phone(site.chromium);
  try {
    const drop = {...at.Drop, id: 1};
    const hurry = {...at.Hurry, id: 2};
    await finger.set([drop]);
    await finger.set([drop, hurry]);
    assert.deepEqual((await held(page)).sort(), ['Drop', 'Hurry']);
    // the first finger lifts: only its key goes up
    await finger.set([hurry]);
    assert.deepEqual(await held(page), ['Hurry']);
    await finger.set([]);
    assert.deepEqual(await keys(page), ['+KeyX', '+Tab', '-KeyX', '-Tab']);

    // a finger that slides off Move lets go of it, though it stays down
    const move = {...at.Move, id: 3};
    await finger.set([move]);
    await finger.set([{...move, x: move.x + 20}]);
    assert.deepEqual(await held(page), ['Move'], 'a slide within Move let go of it');
    await finger.set([{...move, x: move.x + 150}]);
    assert.deepEqual(await held(page), [], 'Move is still held with the finger off it');
    const afterSlide = await keys(page);
    assert.deepEqual(afterSlide.slice(4), ['+KeyZ', '-KeyZ']);
    await finger.set([]);

    // a touch the system cancels lets go of everything it held
    await finger.set([drop, hurry]);
    await finger.cancel();
    assert.deepEqual(await held(page), []);
    assert.deepEqual((await keys(page)).slice(6).sort(), ['+KeyX', '+Tab', '-KeyX', '-Tab']);

    // a mouse works the buttons too
    await page.mouse.move(at.Coin.x, at.Coin.y);
    await page.mouse.down();
    assert.deepEqual(await held(page), ['Coin']);
    await page.mouse.up();
    assert.deepEqual((await keys(page)).slice(10), ['+F5', '-F5']);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('the buttons step aside for a keyboard and come back at the next touch', async () => {
  const {page, problems, finger} = await phone(site.chromium);
  try {
    await page.keyboard.press('F5');
    let l = await d.settled(page, (l) => l.buttons.length === 0);
    assert.equal(l.buttons.length, 0, 'the buttons stay while the keyboard plays');
    await finger.tap({x: 200, y: 700});
    l = await d.settled(page, (l) => l.buttons.length === BUTTONS);
    assert.equal(l.buttons.length, BUTTONS, 'the buttons are not back after a touch');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// The picture as the screen shows it, in screen pixels, against the game's
// own canvas as sharp bilinear from a whole-number copy makes it: a screen
// pixel whose sample falls inside one game pixel has that pixel's colour,
// one on an edge lies between the colours it blends. Counted where the
// game's canvas stood still over the screenshot; hist counts the flat
// pixels by how far off they are (0, 1-2, 3-6, 7-14, ... levels).
async function sharpness(page, cdp) {
  const l = await d.layout(page);
  const dpr = l.dpr;
  const [x0, y0] = [Math.round(l.picture[0] * dpr), Math.round(l.picture[1] * dpr)];
  const wd = Math.round((l.picture[2] - l.picture[0]) * dpr);
  const hd = Math.round((l.picture[3] - l.picture[1]) * dpr);
  const k = Math.ceil(wd / h.W);
  const before = await h.canvas(page);
  const png = await cdp.send('Page.captureScreenshot', {format: 'png', captureBeyondViewport: false,
    clip: {x: x0 / dpr, y: y0 / dpr, width: wd / dpr, height: hd / dpr, scale: 1}});
  const after = await h.canvas(page);
  const shot = d.decodePng(Buffer.from(png.data, 'base64'));
  if (shot.width !== wd || shot.height !== hd) throw new Error(`a ${shot.width} x ${shot.height} screenshot`);
  const still = (i) => before[3 * i] === after[3 * i] && before[3 * i + 1] === after[3 * i + 1] &&
                       before[3 * i + 2] === after[3 * i + 2];
  // the game pixels a screen pixel's sample falls between, along one axis
  const between = (i, n, size) => {
    const j = Math.max(0, Math.floor((i + 0.5) * (size * k) / n - 0.5));
    return [Math.min(size - 1, Math.floor(j / k)), Math.min(size - 1, Math.floor((j + 1) / k))];
  };
  let flat = 0, off = 0, edges = 0, outside = 0;
  const hist = new Array(10).fill(0);
  for (let y = 0; y < hd; y++) {
    const [gy0, gy1] = between(y, hd, h.H);
    for (let x = 0; x < wd; x++) {
      const [gx0, gx1] = between(x, wd, h.W);
      const from = [gy0 * h.W + gx0, gy0 * h.W + gx1, gy1 * h.W + gx0, gy1 * h.W + gx1];
      if (!from.every(still)) continue;
      const seen = [0, 1, 2].map((c) => shot.rgb[3 * (y * wd + x) + c]);
      if (gx0 === gx1 && gy0 === gy1) {
        flat++;
        const e = Math.max(...seen.map((v, c) => Math.abs(v - before[3 * from[0] + c])));
        hist[Math.min(9, Math.floor(Math.log2(e + 1)))]++;
        if (e > 3) off++;
      } else {
        edges++;
        const lo = [0, 1, 2].map((c) => Math.min(...from.map((i) => before[3 * i + c])));
        const hi = [0, 1, 2].map((c) => Math.max(...from.map((i) => before[3 * i + c])));
        if (seen.some((v, c) => v < lo[c] - 3 || v > hi[c] + 3)) outside++;
      }
    }
  }
  return {size: `${wd} x ${hd}`, k, flat, off, edges, outside, hist: hist.join(" ")};
}

// The page puts the scaled copy's corner and size on whole screen pixels
// that are whole CSS pixels: anywhere between them the browser resamples
// the picture as it composes the page, and it comes out as soft as a
// plainly smoothed one.
test('upright on a phone the picture is sharp bilinear: flat inside game pixels, far less smoothed than plain',
     async (t) => {
  const {page, problems, cdp} = await phone(site.chromium);
  try {
    const l = await d.layout(page);
    assert.ok(l.sharp, 'the upright phone shows a whole-number scale');
    const ours = await sharpness(page, cdp);
    t.diagnostic(`sharp bilinear: ${JSON.stringify(ours)}`);
    // the same picture plainly smoothed from 640 x 480, for comparison
    await page.evaluate(() => {
      const view = document.getElementById('view');
      const screen = document.getElementById('screen');
      view.width = 640;
      view.height = 480;
      Module.pinchwellPresented = () => view.getContext('2d').drawImage(screen, 0, 0);
      // an idle cabinet puts no new picture: drawn once here
      Module.pinchwellPresented();
    });
    // the page composed with it
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const plain = await sharpness(page, cdp);
    t.diagnostic(`plain bilinear: ${JSON.stringify(plain)}`);
    assert.ok(ours.flat > 200000, `only ${ours.flat} screen pixels compared`);
    // on whole screen pixels the smooth step is bilinear: in Debian's
    // Chromium every flat pixel keeps its colour, against some 11 % off by
    // more than 3 when the picture is plainly smoothed; a little room for
    // another browser's rounding
    assert.ok(ours.off <= ours.flat / 50, `${ours.off} of ${ours.flat} flat screen pixels are off their colour`);
    assert.ok(ours.outside <= ours.edges / 50, `${ours.outside} of ${ours.edges} edge pixels blend what is not there`);
    assert.ok(plain.off > 2 * ours.off, `plainly smoothed, ${plain.off} flat pixels are off: hardly more`);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// With whole scales only (F9) every game pixel is an even block of screen
// pixels of its colour, also where the whole-scale picture is no whole
// number of CSS pixels (2x at 3x or at 2.625x: the page then holds it in
// its copy).
test('at a whole scale (F9) every game pixel shows as an even block of its colour', async (t) => {
  const model = await h.model(data);
  const failed = [];
  for (const dev of [d.turned(d.PHONES[1]), d.turned(d.PHONES[2]), d.TABLET]) {
    const page = await site.chromium.browser.newPage();
    try {
      const cdp = await d.emulate(page, dev);
      const {problems} = await h.openCabinet(site.chromium.browser, site.server.url, {page});
      const {bad} = await h.firstFrame(page, model);
      assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
      await page.keyboard.press('F9');
      // The page, its layout and the screen at rest, and the screen showing
      // the canvas's picture: the same layout around a screenshot, not one
      // picture put on the game's canvas from two animation frames before
      // it until after it, and the screenshot showing that picture. On a
      // busy machine the browser's compositor shows the canvas's newest
      // picture some hundreds of milliseconds late (the page's own copy
      // already holds it); a picture shown wrong never agrees, and the
      // wait's end fails it.
      const capture = async () => d.decodePng(Buffer.from(
        (await cdp.send('Page.captureScreenshot', {format: 'png', captureBeyondViewport: false})).data, 'base64'));
      const composed = () => page.evaluate(() => new Promise((done) =>
        requestAnimationFrame(() => requestAnimationFrame(done))));
      const presents = async () => (await h.watch(page)).presents;
      let l = null;
      let seen = {off: null};
      const shown = async () => {
        l = await d.layout(page);
        const p0 = await presents();
        const picture = await h.canvas(page);
        await composed();
        const shot = await capture();
        if (await presents() !== p0 || JSON.stringify(await d.layout(page)) !== JSON.stringify(l)) return false;
        const k = Math.floor((l.picture[2] - l.picture[0]) * l.dpr / h.W);
        const [x0, y0] = [Math.round(l.picture[0] * l.dpr), Math.round(l.picture[1] * l.dpr)];
        seen = {k, at: [x0, y0], screen: [shot.width, shot.height], off: null};
        if (k < 1 || x0 < 0 || y0 < 0 || x0 + h.W * k > shot.width || y0 + h.H * k > shot.height) return false;
        let off = 0;
        for (let y = 0; y < h.H * k; y++) {
          for (let x = 0; x < h.W * k; x++) {
            const g = 3 * (Math.floor(y / k) * h.W + Math.floor(x / k));
            const at = 3 * ((y0 + y) * shot.width + x0 + x);
            if ([0, 1, 2].some((c) => Math.abs(shot.rgb[at + c] - picture[g + c]) > 3)) off++;
          }
        }
        seen.off = off;
        return off <= h.W * h.H * k * k / 1000;
      };
      try {
        await h.until(`${dev.name}: the screen showing the canvas's picture as even blocks`, shown,
                      {ms: 30000, every: 100, seen: () => seen});
        t.diagnostic(`${dev.name} at ${l.dpr}x: ${seen.k}x, ${seen.off} of ${h.W * h.H * seen.k * seen.k} ` +
                     `screen pixels off their game pixel's colour`);
      } catch (e) {
        failed.push(e.message);
      }
      if (l && l.sharp) failed.push(`${dev.name}: not a whole scale`);
      failed.push(...problems.map((p) => `${dev.name}: ${p}`));
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(failed, []);
});

test('turning the phone neither pauses nor restarts the game', async () => {
  const {page, problems, cdp} = await phone(site.chromium);
  try {
    let loads = 0;
    page.on('load', () => loads++);
    const portrait = () => page.evaluate(() => document.documentElement.classList.contains('portrait'));
    assert.equal(await portrait(), true);
    const before = (await h.watch(page)).frames;
    const turned = d.turned(d.PHONES[1]);
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width: turned.width, height: turned.height, deviceScaleFactor: turned.dpr, mobile: true,
      screenOrientation: {type: 'landscapePrimary', angle: 90}});
    const l = await d.settled(page, (l) => l.buttons.length === BUTTONS && l.picture[2] - l.picture[0] > 400);
    assert.ok(l.picture[2] - l.picture[0] > 400, 'the picture did not follow the turn');
    assert.equal(await portrait(), false);
    await page.waitForFunction((n) => (window.pinchwellFrames || 0) > n + 30, {timeout: 10000}, before);
    assert.equal(loads, 0, 'the turn started the page again');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// What the page shows of its sound, looked at without a user gesture (the
// harness's page.evaluate counts as one, and the sound would start).
async function soundLine(cdp) {
  const expression = `(() => {
    const line = document.getElementById('sound');
    const r = document.getElementById('frame').getBoundingClientRect();
    return {shown: !line.hidden, text: line.textContent, audio: window.pwWatch.contexts.map((c) => c.state),
            active: navigator.userActivation.hasBeenActive, frame: {x: r.left + r.width / 2, y: r.top + r.height / 2}};
  })()`;
  return (await cdp.send('Runtime.evaluate', {expression, returnByValue: true, userGesture: false})).result.value;
}

test('on a touch screen the sound waits for the first tap and says so; a desktop says key or click', async () => {
  // a phone's browser waits for a tap before it plays anything
  const strict = await h.launch({args: ['--autoplay-policy=document-user-activation-required']});
  try {
    const page = await strict.browser.newPage();
    const cdp = await d.emulate(page, d.PHONES[1]);
    const {problems} = await h.openCabinet(strict.browser, site.server.url, {page});
    const look = () => soundLine(cdp);
    // (on a touch screen the line is there from the first paint; the
    // sound's context comes with the first frame)
    await h.until('the line saying that sound waits', async () => {
      const s = await look();
      return s.shown && s.audio.length === 1;
    }, {seen: look});
    const waiting = await look();
    assert.deepEqual({...waiting, frame: null},
                     {shown: true, text: 'Sound starts with your first tap.', audio: ['suspended'], active: false,
                      frame: null});
    // a tap on the picture, away from the buttons (Chromium itself lets a
    // waiting sound start at the first tap; Safari needs the page's own
    // listener of the touch's end, which no browser here can check)
    await d.fingers(cdp).tap(waiting.frame);
    await h.until('the sound running after the tap, the line gone', async () => {
      const s = await look();
      return !s.shown && s.audio.join() === 'running';
    }, {seen: look});
    assert.deepEqual(problems, []);

    const desktop = await strict.browser.newPage();
    const desk = await d.emulate(desktop, d.DESKTOP);
    const opened = await h.openCabinet(strict.browser, site.server.url, {page: desktop});
    const line = () => soundLine(desk);
    await h.until('the desktop\'s line saying that sound waits', async () => (await line()).shown, {seen: line});
    assert.equal((await line()).text, 'Sound starts with your first key press or click.');
    assert.deepEqual(opened.problems, []);
  } finally {
    await strict.close();
  }
});

// Before the page's scripts: a screen wake lock and a vibration motor that
// count what the page asks of them (headless Chromium grants a lock and
// takes a vibration, but shows neither). A lock is held from its request
// until its release.
function fakeDevices() {
  const w = window;
  w.pwDevices = {asked: 0, held: 0, vibrations: []};
  const wakeLock = {
    request(type) {
      w.pwDevices.asked++;
      w.pwDevices.held++;
      const lock = new EventTarget();
      lock.type = type;
      lock.released = false;
      lock.release = () => {
        if (!lock.released) {
          lock.released = true;
          w.pwDevices.held--;
          lock.dispatchEvent(new Event('release'));
        }
        return Promise.resolve();
      };
      return Promise.resolve(lock);
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', {configurable: true, get: () => wakeLock});
  Navigator.prototype.vibrate = function (pattern) {
    w.pwDevices.vibrations.push(pattern);
    return true;
  };
}

test('the screen stays awake while a game is on and again on coming back; a button vibrates unless turned off',
     async () => {
  const {page, problems, finger, at} = await phone(site.chromium, {before: [fakeDevices]});
  let other = null;
  const devices = () => page.evaluate(() => ({...window.pwDevices, hidden: document.hidden}));
  try {
    await h.until('the screen kept awake once the cabinet shows', async () => (await devices()).held === 1,
                  {seen: devices});
    other = await site.chromium.browser.newPage();
    await other.bringToFront();
    await h.until('the lock let go behind another tab', async () => {
      const s = await devices();
      return s.hidden && s.held === 0;
    }, {seen: devices});
    await page.bringToFront();
    await h.until('the lock taken again in sight', async () => {
      const s = await devices();
      return !s.hidden && s.held === 1 && s.asked === 2;
    }, {seen: devices});

    // a press of a button: one short vibration; none once turned off
    await finger.tap(at.Coin);
    assert.deepEqual((await devices()).vibrations, [12]);
    await tapOn(page, finger, '#b-menu');
    await tapOn(page, finger, '#m-vibration');
    assert.equal(await page.$eval('#m-vibration', (b) => b.textContent), 'Vibration: off');
    await tapOn(page, finger, '#m-close');
    await finger.tap(at.Coin);
    assert.deepEqual((await devices()).vibrations, [12], 'a button vibrated with vibration off');

    // the game ended: the lock goes, and is not taken again on coming back
    await page.keyboard.press('Escape');
    await page.waitForSelector('#again', {visible: true, timeout: 5000});
    await h.until('the lock let go at the end', async () => (await devices()).held === 0, {seen: devices});
    await other.bringToFront();
    await h.until('the page behind another tab', async () => (await devices()).hidden, {seen: devices});
    await page.bringToFront();
    await h.until('the page in sight', async () => !(await devices()).hidden, {seen: devices});
    // the page's own handler of its return has run by the next frame
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    const after = await devices();
    assert.deepEqual([after.held, after.asked], [0, 2], 'the lock was taken again after the end');
    assert.deepEqual(problems, []);
  } finally {
    // the setting is the browser's, kept for the other cases' pages
    await page.evaluate(() => localStorage.removeItem('pinchwell-vibration')).catch(() => {});
    await other?.close();
    await page.close();
  }
});

test('the menu turns the sound off and on, and the page starts as it was left', async () => {
  const {page, problems, finger} = await phone(site.chromium);
  // what reaches the speakers: the gain every sound goes through
  const gain = () => page.evaluate(() => (typeof PW === 'object' && PW.out ? PW.out.gain.value : null));
  try {
    await h.until('the sound opened', async () => (await gain()) === 1, {seen: gain});
    await tapOn(page, finger, '#b-menu');
    await tapOn(page, finger, '#m-sound');
    assert.equal(await page.$eval('#m-sound', (b) => b.textContent), 'Sound: off');
    assert.equal(await gain(), 0);
    await tapOn(page, finger, '#m-close');
    assert.equal(await page.$eval('#menu', (m) => m.hidden), true, 'the menu stays open');

    await page.reload({waitUntil: 'load'});
    await h.until('the sound opened, off as it was left', async () => (await gain()) === 0, {seen: gain});
    await tapOn(page, finger, '#b-menu');
    assert.equal(await page.$eval('#m-sound', (b) => b.textContent), 'Sound: off');
    await tapOn(page, finger, '#m-sound');
    assert.equal(await gain(), 1);
    assert.deepEqual(problems, []);
  } finally {
    await page.evaluate(() => localStorage.removeItem('pinchwell-sound')).catch(() => {});
    await page.close();
  }
});

test('after the end, New game starts a fresh cabinet', async () => {
  const {page, problems, finger} = await phone(site.chromium);
  try {
    await page.keyboard.press('Escape');
    await page.waitForSelector('#again', {visible: true, timeout: 5000});
    const again = await d.centre(page, '#again');
    const reloaded = page.waitForNavigation({waitUntil: 'load', timeout: 15000});
    await finger.tap(again);
    await reloaded;
    await page.waitForFunction(() => window.pwWatch && window.pwWatch.presents >= 3, {timeout: 15000});
    assert.equal(await page.$eval('#ended', (e) => e.hidden), true, 'the new page says the game has ended');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// A page that does zoom and scroll, to show that the same gestures would.
// (Chromium zooms at no double tap sent through the protocol, on any page:
// that part of the check has no such witness here.)
const PLAIN = 'data:text/html,<meta name="viewport" content="width=device-width">' +
              '<body style="height:3000px;margin:0">a page of some length</body>';

// Waits until the page's zoom and scroll have stood still for that many
// animation frames (a fling or a zoom runs on for some frames after the
// fingers lift), within a deadline.
async function standing(page, frames = 30) {
  await page.evaluate((n) => new Promise((done, fail) => {
    const look = () => [visualViewport.scale, scrollX, scrollY, visualViewport.pageTop].join();
    const end = performance.now() + 10000;
    let last = look();
    let same = 0;
    const step = () => {
      const now = look();
      same = now === last ? same + 1 : 0;
      last = now;
      if (same >= n) done();
      else if (performance.now() > end) fail(new Error(`the page never stood still (${now})`));
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), frames);
}

// Two quick taps, two fingers moving apart, one finger drawn up and left
// (the pauses between the touches are the gestures' own pace).
async function gestures(page, cdp) {
  const finger = d.fingers(cdp);
  const state = () => page.evaluate(() => ({scale: visualViewport.scale, x: scrollX, y: scrollY,
                                              top: visualViewport.pageTop}));
  for (let i = 0; i < 2; i++) {
    await finger.tap({x: 100, y: 200});
    await h.sleep(60);
  }
  await standing(page);
  const tapped = await state();
  for (let i = 0; i <= 10; i++) {
    await finger.set([{x: 180 - 10 * i, y: 300, id: 2}, {x: 210 + 10 * i, y: 300, id: 3}]);
    await h.sleep(16);
  }
  await finger.set([]);
  await standing(page);
  const pinched = await state();
  for (let i = 0; i <= 10; i++) {
    await finger.set([{x: 300 - 10 * i, y: 700 - 40 * i, id: 4}]);
    await h.sleep(16);
  }
  await finger.set([]);
  await standing(page);
  const swiped = await state();
  return {tapped, pinched, swiped};
}

async function moved(url) {
  const page = await site.chromium.browser.newPage();
  try {
    const cdp = await d.emulate(page, d.PHONES[1]);
    await page.goto(url, {waitUntil: 'load'});
    await standing(page);
    return await gestures(page, cdp);
  } finally {
    await page.close();
  }
}

test('a double tap and a pinch leave the page at scale 1, a swipe leaves it unscrolled', async (t) => {
  const plain = await moved(PLAIN);
  t.diagnostic(`a plain page: ${JSON.stringify(plain)}`);
  assert.ok(plain.pinched.scale > 1.2 && plain.swiped.top > 50, 'the gestures would move no page at all');
  const ours = await moved(site.server.url);
  t.diagnostic(`the cabinet: ${JSON.stringify(ours)}`);
  for (const [what, s] of Object.entries(ours)) {
    assert.equal(s.scale, 1, `the page is zoomed after the ${what.replace(/ed$/, '')}`);
    assert.ok(s.x === 0 && s.y === 0 && s.top === 0, `the page moved after the ${what}`);
  }
});

// The page allows zooming as a whole: its viewport forbids none.
test('the viewport leaves zooming to the reader', async () => {
  const page = await site.chromium.browser.newPage();
  try {
    await page.goto(site.server.url, {waitUntil: 'load'});
    const viewport = await page.$eval('meta[name="viewport"]', (m) => m.content);
    assert.ok(!/maximum-scale|user-scalable\s*=\s*(no|0)/.test(viewport), `the viewport says ${viewport}`);
  } finally {
    await page.close();
  }
});

// Before the page's scripts: a browser without the Fullscreen API, as on an
// iPhone.
function noFullscreen() {
  for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) {
    Object.defineProperty(Document.prototype, name, {configurable: true, get: () => false});
  }
}

test('where there is no full screen the menu offers none and says how to add the cabinet to the home screen',
     async () => {
  for (const [what, before, offered] of [['with full screen', [], true], ['without', [noFullscreen], false]]) {
    const {page, problems, finger} = await phone(site.chromium, {before});
    try {
      await tapOn(page, finger, '#b-menu');
      const shown = await page.evaluate(() => ({
        item: !document.getElementById('m-fullscreen').hidden,
        home: !document.getElementById('m-home').hidden,
        text: document.getElementById('m-home').textContent,
      }));
      assert.equal(shown.item, offered, `${what}: the Full screen item`);
      assert.equal(shown.home, !offered, `${what}: the line about the home screen`);
      if (!offered) assert.match(shown.text, /Add to Home Screen/);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

// Escape closes what is open first: the menu; only then is it the game's.
test('Escape closes the open menu and the game goes on; the next Escape ends it', async () => {
  const {page, problems, finger} = await phone(site.chromium);
  try {
    await tapOn(page, finger, '#b-menu');
    assert.equal(await page.$eval('#menu', (m) => m.hidden), false);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#menu', (m) => m.hidden), true, 'Escape left the menu open');
    await h.frames(page, 30, 'the game running after the menu closed');
    assert.equal(await page.$eval('#ended', (e) => e.hidden), true, 'Escape on the menu ended the game');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#ended:not([hidden])', {timeout: 10000});
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// iOS takes a running sound away ('interrupted') for a call or a locked
// screen, and gives it back only at a gesture: the page resumes it at the
// next touch, as it does a sound waiting for the first.
test('a sound the system interrupted starts again at the next touch', async () => {
  const {page, problems, finger, at} = await phone(site.chromium);
  try {
    const audio = () => page.evaluate(() => window.pwWatch.contexts.map((c) => c.state).join());
    // the page's own gesture starts it (the harness's look is none of the page's)
    await finger.tap(at.Coin);
    await h.until('the sound running after a tap', async () => (await audio()) === 'running', {seen: audio});
    // the system's interruption, as Safari shows it: the state, and its event
    await page.evaluate(() => {
      const c = window.pwWatch.contexts[0];
      const resume = c.resume.bind(c);
      window.pwResumed = 0;
      Object.defineProperty(c, 'state', {configurable: true, get: () => 'interrupted'});
      c.resume = () => {
        window.pwResumed++;
        delete c.state;
        return resume();
      };
      c.dispatchEvent(new Event('statechange'));
    });
    assert.equal(await page.evaluate(() => window.pwResumed), 0, 'resumed before any touch');
    await finger.tap(at.Coin);
    await h.until('the sound resumed at the touch', async () => (await page.evaluate(() => window.pwResumed)) > 0);
    await h.until('the sound running again', async () => (await audio()) === 'running', {seen: audio});
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// On a phone the line about sound is there at the first paint, before the
// program has even arrived: it is what the page paints first, not a line
// that comes seconds later and outweighs all that came before.
test('on a phone the line about sound is painted before the program has arrived', async () => {
  // a profile of its own: no offline copy of the site gives it the program
  const chromium = await h.launch();
  const page = await chromium.browser.newPage();
  try {
    await d.emulate(page, d.PHONES[1]);
    await page.setRequestInterception(true);
    page.on('request', (r) => (/pinchwell\.wasm$/.test(r.url()) ? null : r.continue()));
    await page.goto(site.server.url, {waitUntil: 'domcontentloaded'});
    const line = await page.$eval('#sound', (p) => ({shown: !p.hidden, text: p.textContent}));
    assert.deepEqual(line, {shown: true, text: 'Sound starts with your first tap.'});
  } finally {
    await chromium.close();
  }
});

// A desktop's mouse sends no touch: buttons asked for there stay through
// key presses until asked away, and the footer (New game, Full screen)
// stays with them.
test('touch buttons asked for on a desktop stay through key presses, the footer with them', async () => {
  const page = await site.chromium.browser.newPage();
  try {
    await d.emulate(page, d.DESKTOP);
    const {problems} = await h.openCabinet(site.chromium.browser, site.server.url, {page});
    await page.click('#buttons');
    await d.settled(page, (l) => l.buttons.length === BUTTONS);
    await page.keyboard.press('F5');
    await page.keyboard.down('z');
    await h.frames(page, 10);
    await page.keyboard.up('z');
    await h.frames(page, 10);
    const l = await d.layout(page);
    assert.equal(l.buttons.length, BUTTONS, 'the buttons stepped aside for the keyboard');
    const footer = await page.evaluate(() => ['pw-new-game', 'fullscreen', 'buttons'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return {id, seen: r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth};
    }));
    assert.deepEqual(footer.filter((b) => !b.seen), [], 'the footer went with the buttons');
    await page.click('#buttons');
    const gone = await d.settled(page, (l) => l.buttons.length === 0);
    assert.equal(gone.buttons.length, 0, 'the buttons stay after "Hide the buttons"');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
