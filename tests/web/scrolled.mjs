// A game played to its end and its result, for the tests that need the
// view scrolled down to the lower cabinet (the part of bg.png the site
// sends after the first frame): three coins, three short plays, and the
// result's tally standing still from frame 1101 to 1400 (pinchwell-replay
// --keys tells the frames), then the view scrolled back.
import fs from 'node:fs';
import path from 'node:path';

import {decodeRgba} from './device.mjs';
import * as h from './harness.mjs';

export const DEMO = ['tick 12345', '10 F5', '13 -', '20 F5', '23 -', '30 F5', '33 -',
                     '40 Z', '42 -', '50 X', '52 -', '53 Tab', '238 -',
                     '240 Z', '242 -', '250 X', '252 -', '253 Tab', '438 -',
                     '440 Z', '442 -', '450 X', '452 -', '453 Tab', '638 -', '2000 -'].join('\n') + '\n';
// well inside the tally: 1110 frames
export const SECONDS = 18.5;

// Not compared pixel for pixel: the texts of the top line, the key hints and
// the grabbed ball's read-out (as demo.test.mjs), and the result's three
// lines of text (the browser's glyphs differ from the desktop's by a few
// pixels).
const MASKED = [[0, 0, 144, 20], [496, 0, 640, 20], [249, 418, 313, 466], [391, 409, 441, 469], [0, 40, 80, 60],
                [205, 175, 450, 235]];
export const MASK = new Uint8Array(h.W * h.H);
for (const [x0, y0, x1, y1] of MASKED) {
  for (let y = y0; y < y1; y++) MASK.fill(1, y * h.W + x0, y * h.W + x1);
}
// the repository's own pictures, which the site's are cut from
export const DATA = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../Data');

// the result's panel, its texts in it
const PANEL = [195, 155, 450, 315];

// The canvas once the page's demo is past SECONDS and has come to rest.
export async function resting(page) {
  const t0 = Date.now();
  let last = null;
  while (Date.now() - t0 < SECONDS * 1000 + 30000) {
    const shot = await h.canvas(page);
    if (Date.now() - t0 > SECONDS * 1000 && last && h.differences(shot, last, MASK).length === 0) return shot;
    last = shot;
    await h.sleep(500);
  }
  throw new Error('the canvas did not come to rest');
}

// Where the view scrolled down shows Data/bg.png's lower half unblended
// (its opaque pixels, outside the panel and the mask), whether the shot
// holds its pixels: the pixels checked, and those that differ [x, y, got, want].
export function lowerCabinet(shot) {
  const bg = decodeRgba(fs.readFileSync(path.join(DATA, 'bg.png')));
  const bad = [];
  let checked = 0;
  for (let y = 0; y < h.H; y++) {
    for (let x = 0; x < h.W; x++) {
      if (MASK[y * h.W + x] || (x >= PANEL[0] && x < PANEL[2] && y >= PANEL[1] && y < PANEL[3])) continue;
      const p = 4 * ((480 + y) * bg.width + x);
      if (bg.pixels[p + 3] !== 255) continue;
      checked++;
      const want = (bg.pixels[p] << 16) | (bg.pixels[p + 1] << 8) | bg.pixels[p + 2];
      const i = 3 * (y * h.W + x);
      const got = (shot[i] << 16) | (shot[i + 1] << 8) | shot[i + 2];
      if (got !== want) bad.push([x, y, got, want]);
    }
  }
  return {checked, bad};
}
