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
    let {size, rendering} = await look();
    for (let tries = 0; tries < 30 && size.join() !== want.join(); tries++) {
      await h.sleep(100);
      ({size, rendering} = await look());
    }
    assert.deepEqual(size, want, `in ${w} x ${hgt}`);
    assert.equal(rendering, 'pixelated');
  }
  const running = async (what) => {
    const before = (await h.watch(page)).frames;
    await h.sleep(300);
    assert.ok((await h.watch(page)).frames > before + 10, `the game stood still ${what}`);
  };
  await page.click('#fullscreen');
  await h.sleep(300);
  assert.equal((await look()).full, 'stage', 'the button shows the cabinet in full screen');
  await running('after the button was pressed');
  await page.keyboard.press('F11');
  await h.sleep(300);
  assert.equal((await look()).full, null, 'F11 leaves full screen');
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await h.sleep(300);
  assert.equal((await look()).full, 'stage', 'Alt+Enter shows it in full screen');
  await page.keyboard.press('Escape');
  await h.sleep(300);
  assert.equal((await look()).full, null, 'Escape leaves full screen');
  await running('after Escape left full screen');
  assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true,
               'Escape in full screen ended the game too');
  assert.deepEqual(problems, []);
  await page.close();
});
