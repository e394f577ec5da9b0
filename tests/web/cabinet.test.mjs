// The first frame in the browser, and the cabinet it shows: pixel for pixel
// the desktop build's wherever a frame's content is known in advance (the
// texts, blinking hints and prize balls aside), with texts of the desktop's
// weight in their places.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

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

test('the page shows the canvas at the largest whole scale that fits, and alone in full screen', async () => {
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const look = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return {size: [r.width, r.height, c.width, c.height], rendering: getComputedStyle(c).imageRendering,
            full: document.fullscreenElement ? document.fullscreenElement.id : null};
  });
  // the page's header and footer take some 250 pixels of the height
  for (const [w, hgt, scale] of [[1000, 900, 1], [1600, 1400, 2], [2400, 1800, 3]]) {
    await page.setViewport({width: w, height: hgt});
    // the page fits the canvas on its resize event, which a busy machine
    // delivers late
    const want = [640 * scale, 480 * scale, 640, 480];
    const {rendering} = await h.until(`the canvas at ${scale}x in ${w} x ${hgt}`, async () => {
      const l = await look();
      return l.size.join() === want.join() && l;
    }, {seen: look});
    assert.equal(rendering, 'pixelated');
  }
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
