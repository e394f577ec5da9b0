// The first frame in the browser, and the cabinet it shows: pixel for pixel
// the desktop build's wherever a frame's content is known in advance (the
// texts, blinking hints and prize balls aside), with texts of the desktop's
// weight in their places.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as d from './device.mjs';
import * as h from './harness.mjs';

const site = h.servedWithBrowser();

// The white pixels of a box of the screen, counted.
function ink(rgb, [x0, y0, x1, y1]) {
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = 3 * (y * h.W + x);
      if (rgb[i] === 255 && rgb[i + 1] === 255 && rgb[i + 2] === 255) n++;
    }
  }
  return n;
}

test('the first frame is the desktop\'s cabinet, pixel for pixel', async () => {
  const data = path.join(h.SITE, 'Data');
  const model = await h.model(data);
  const desktop = await h.desktopFrame(h.GAME, data);
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const {shot, bad} = await h.firstFrame(page, model);
  assert.equal(bad.length, 0, `the canvas is not the cabinet its pictures make (${bad.length} ` +
               `pixels off: ${h.describe(bad)})`);
  const known = model.mask.reduce((n, m) => n + (m ? 0 : 1), 0);
  assert.ok(known > 150000, `only ${known} pixels of the cabinet are compared`);
  const apart = h.differences(shot, desktop, model.mask);
  assert.equal(apart.length, 0, `${apart.length} of ${known} cabinet pixels differ from the ` +
               `desktop build's: ${h.describe(apart)}`);

  // the two texts of the top line: the pocket money and the score
  for (const box of [[0, 0, 144, 20], [496, 0, 640, 20]]) {
    const web = ink(shot, box);
    const ours = ink(desktop, box);
    assert.ok(ours > 100, `the desktop shows no text in ${box}`);
    assert.ok(Math.abs(web - ours) <= ours / 4,
              `the text in ${box} has ${web} pixels of ink, the desktop's ${ours}`);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('the page shows the picture at the size the program\'s rule gives, and alone in full screen', async () => {
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const look = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    return {rendering: getComputedStyle(c).imageRendering,
            full: document.fullscreenElement ? document.fullscreenElement.id : null};
  });
  // the page's header and footer take some of the height: whatever stage is
  // left, the picture is the rule's, at a whole scale or sharp bilinear
  const kinds = new Set();
  for (const [w, hgt] of [[1000, 900], [1600, 1400], [1920, 1080], [2400, 1800]]) {
    await page.setViewport({width: w, height: hgt});
    // the page fits the picture on its resize event, which a busy machine
    // delivers late
    const room = (l) => [l.stage[2] - l.stage[0], l.stage[3] - l.stage[1]];
    const l = await h.until(`the picture at the rule's size in ${w} x ${hgt}`, async () => {
      const l = await d.layout(page);
      const want = d.ruled(room(l), l.dpr);
      return Math.abs(l.picture[2] - l.picture[0] - want.width) < 0.5 && l.sharp === want.sharp && l;
    }, {seen: () => d.layout(page)});
    kinds.add(l.sharp ? 'sharp' : 'whole');
    assert.equal((await look()).rendering, 'pixelated');
  }
  assert.deepEqual([...kinds].sort(), ['sharp', 'whole'], 'a whole scale and sharp bilinear both met');
  const running = (what) => h.frames(page, 10, `the game running ${what}`);
  const full = (want, what) => h.until(what, async () => (await look()).full === want,
                                       {seen: look});
  await page.click('#fullscreen');
  await full('stage', 'the button shows the cabinet in full screen');
  await running('after the button was pressed');
  await page.keyboard.press('F11');
  await full(null, 'F11 leaves full screen');
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await full('stage', 'Alt+Enter shows it in full screen');
  await page.keyboard.press('Escape');
  await full(null, 'Escape leaves full screen');
  await running('after Escape left full screen');
  assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true,
               'Escape in full screen ended the game too');
  assert.deepEqual(problems, []);
  await page.close();
});

// The card of the controls on the game's canvas, told by the plain part of
// its field (right of the keys' texts, above the rules) as card.png has it.
function cardShown(rgb, card) {
  const [fx0, fy0, fx1, fy1] = [360, 100, 520, 220];
  const [px, py] = [48, 60];
  let same = 0;
  for (let y = fy0; y < fy1; y++) {
    for (let x = fx0; x < fx1; x++) {
      const c = 3 * (y * card.width + x);
      const s = 3 * ((py + y) * h.W + px + x);
      if ([0, 1, 2].every((k) => Math.abs(rgb[s + k] - card.rgb[c + k]) <= 2)) same++;
    }
  }
  return same >= 0.98 * (fx1 - fx0) * (fy1 - fy0);
}

test('the card of the controls: by itself after ten seconds untouched, F1 and the "?" button, ' +
     'any key takes it away and is not the game\'s', async () => {
  const data = path.join(h.SITE, 'Data');
  const card = d.decodePng(fs.readFileSync(path.join(data, 'card.png')));
  const model = await h.model(data);
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const {bad} = await h.firstFrame(page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  const up = async () => cardShown(await h.canvas(page), card);
  const frames = async () => (await h.watch(page)).frames;
  assert.equal(await up(), false, 'no card at the start');
  // untouched, it comes once the game has run ten seconds of frames
  await h.until('the card coming by itself', async () => (await up()) && await frames(), {ms: 40000, every: 100});
  const at = await frames();
  assert.ok(at >= 600, `the card came at frame ${at}, before ten seconds of frames`);
  await page.keyboard.press('F5');
  await h.until('a key taking the card down', async () => !(await up()));
  // the key it took dropped no coin: the credit's cells as at the start
  const start = await h.canvas(page);
  const credit = [564, 422, 628, 454];
  const cells = (rgb) => {
    const out = [];
    for (let y = credit[1]; y < credit[3]; y++) out.push(rgb.subarray(3 * (y * h.W + credit[0]), 3 * (y * h.W + credit[2])));
    return Buffer.concat(out);
  };
  await h.frames(page, 10, 'frames after the card');
  assert.ok(cells(await h.canvas(page)).equals(cells(start)), 'the F5 that took the card down dropped a coin');
  await page.keyboard.press('F1');
  await h.until('F1 bringing the card up', up);
  await page.keyboard.press('Space');
  await h.until('a key taking it down again', async () => !(await up()));
  await page.click('#help');
  await h.until('the "?" button bringing the card up', up);
  await page.click('#help');
  await h.until('the "?" button taking it down', async () => !(await up()));
  assert.deepEqual(problems, []);
  await page.close();
});

// Nothing of the page scrolls at any size: the picture takes the room the
// header and footer leave, and Full screen stays in sight.
test('at every window size the page fits the window, Full screen in sight', async (t) => {
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const look = () => page.evaluate(() => {
    const e = document.scrollingElement;
    const b = document.getElementById('fullscreen').getBoundingClientRect();
    const c = document.getElementById('frame').getBoundingClientRect();
    return {scroll: [e.scrollWidth, e.scrollHeight], window: [innerWidth, innerHeight],
            button: [b.left, b.top, b.right, b.bottom], picture: [c.left, c.top, c.right, c.bottom]};
  });
  const failed = [];
  for (const [w, hgt] of [[1280, 800], [1366, 768], [1000, 900], [800, 600], [1920, 1080], [640, 480]]) {
    await page.setViewport({width: w, height: hgt});
    const within = (r) => r[0] >= 0 && r[1] >= 0 && r[2] <= w && r[3] <= hgt;
    // the page fits the picture on its resize event, which a busy machine
    // delivers late: the last look once it is in, or at the deadline
    let l = await look();
    await h.until(`the page laid out in ${w} x ${hgt}`, async () => {
      l = await look();
      return l.window[0] === w && l.window[1] === hgt && within(l.picture);
    }, {ms: 5000}).catch(() => {});
    t.diagnostic(`${w} x ${hgt}: the page ${l.scroll.join(' x ')}, the picture ` +
                 `${l.picture[2] - l.picture[0]} x ${l.picture[3] - l.picture[1]}`);
    if (l.scroll[0] > w || l.scroll[1] > hgt) failed.push(`${w} x ${hgt}: the page is ${l.scroll.join(' x ')}`);
    if (!within(l.button)) failed.push(`${w} x ${hgt}: Full screen at ${l.button.join(',')}`);
    if (!within(l.picture)) failed.push(`${w} x ${hgt}: the picture at ${l.picture.join(',')}`);
  }
  assert.deepEqual(failed, []);
  assert.deepEqual(problems, []);
  await page.close();
});
