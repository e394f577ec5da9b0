// A broken Data/ on the host, as on the desktop: a picture or sound that is
// missing or is random bytes leaves that picture out or that sound silent,
// and the game runs on: its first frame is the cabinet the remaining
// pictures make, a coin, a move and a play go through, and the page shows
// no error.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {before, test} from 'node:test';

import * as h from './harness.mjs';

const PICTURES = ['bg.png', 'digit.png', 'catcher.png', 'ball.png'];
const SOUNDS = ['color drop.mp3', 'sei_ge_coin_watasu03.mp3', '\u30a8\u30e9\u30fc4.wav',
                'Huseikai01-1.wav', 'cat1a.mp3', 'ta_ge_quiz_yes01.mp3'];
// the loss at the end of a play is heard only once a whole play is over
const WHOLE_PLAY = new Set(['Huseikai01-1.wav']);

const VARIANTS = [
  {label: 'Data/ missing', name: null, how: 'missing'},
  ...PICTURES.map((name) => ({label: `${name} missing`, name, how: 'missing'})),
  {label: 'bg.png random bytes', name: 'bg.png', how: 'random'},
  ...SOUNDS.map((name) => ({label: `${name} missing`, name, how: 'missing'})),
  ...SOUNDS.map((name) => ({label: `${name} random bytes`, name, how: 'random'})),
];

// The same bytes on every run: a small generator seeded by the file's name.
function randomBytes(seed, n) {
  let s = 0;
  for (const c of seed) s = (s * 31 + c.codePointAt(0)) >>> 0;
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i++) {
    s = (s * 1103515245 + 12345) >>> 0;
    out[i] = s >>> 24;
  }
  return out;
}

function doctor(dir, {name, how}) {
  const data = path.join(dir, 'Data');
  if (name === null) {
    fs.rmSync(data, {recursive: true, force: true});
    return;
  }
  const file = path.join(data, name);
  if (how === 'missing') {
    fs.rmSync(file);
  } else {
    fs.writeFileSync(file, randomBytes(name, Math.max(fs.statSync(file).size, 4096)));
  }
}

// Only a broken picture changes what the cabinet looks like.
const looksIntact = (v) => v.name !== null && !PICTURES.includes(v.name);

const root = h.tempDir('broken');
VARIANTS.forEach((v, i) => doctor(h.copySite(path.join(root, String(i))), v));
const site = h.servedWithBrowser(root);
const models = new Map();
before(async () => {
  const own = VARIANTS.map((v, i) => [v, i]).filter(([v]) => !looksIntact(v));
  for (const [v, i] of own) models.set(v, await h.model(path.join(root, String(i), 'Data')));
  const intact = await h.model(path.join(h.SITE, 'Data'));
  for (const v of VARIANTS) if (looksIntact(v)) models.set(v, intact);
});

test('a broken Data/ still runs', async (t) => {
  const failed = [];
  for (const [i, v] of VARIANTS.entries()) {
    const model = models.get(v);

    const {page, problems} = await h.openCabinet(site.chromium.browser, `${site.server.url}${i}/`);

    try {
      const {bad} = await h.firstFrame(page, model, 8000);
      // a coin, three more (the pocket holds three: the last one is refused),
      // a short move and the claw let down
      for (let c = 0; c < 4; c++) {
        await page.keyboard.press('F5');
        await h.sleep(100);
      }
      await page.keyboard.down('z');
      await h.sleep(300);
      await page.keyboard.up('z');
      await h.sleep(100);
      await page.keyboard.press('x');
      await h.sleep(WHOLE_PLAY.has(v.name) ? 3500 : 300);
      const before = (await h.watch(page)).presents;
      await h.sleep(500);
      const frames = (await h.watch(page)).presents - before;
      const ok = bad.length === 0 && frames >= 20 && problems.length === 0;
      t.diagnostic(`${v.label}: drawn as expected ${bad.length === 0}, ${frames} frames in 0.5 s` +
                   `${problems.length ? `, ${problems.join('; ')}` : ''}` +
                   `${bad.length ? ` (${bad.length} pixels off: ${h.describe(bad)})` : ''}`);
      if (!ok) failed.push(v.label);
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(failed, []);
});
