// The first frame in the browser, and the cabinet it shows: pixel for pixel
// the desktop build's wherever a frame's content is known in advance (the
// texts, blinking hints and prize balls aside), with texts of the desktop's
// weight in their places.
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as h from './harness.mjs';

let server;
let chromium;
before(async () => {
  server = await h.serve(h.SITE);
  chromium = await h.launch();
});
after(async () => {
  await chromium?.close();
  server?.close();
});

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
  const {page, problems} = await h.openCabinet(chromium.browser, server.url);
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
