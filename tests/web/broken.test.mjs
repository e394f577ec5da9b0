// A broken Data/ on the host, as on the desktop: a picture or sound that is
// missing, is random bytes or is hostile (a picture claiming 30000 x 30000
// pixels, a drawing in another format under a PNG's name, a WAV with no
// channels under the tune's name) leaves that picture out or that sound
// silent, and the game runs on: its first frame is the cabinet the
// remaining pictures make, a coin, a move and a play go through, and the
// page shows no error. A hostile file is named on the console once. A host
// without the program (pinchwell.wasm) gets a page that says the game
// cannot run, and then stays quiet.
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
  {label: 'catcher.png claims 30000 x 30000', name: 'catcher.png', how: 'huge'},
  {label: 'bg.png is a drawing', name: 'bg.png', how: 'svg'},
  {label: 'color drop.mp3 is a WAV of no channels', name: 'color drop.mp3', how: 'nochannels'},
];
const HOSTILE = new Set(['huge', 'svg', 'nochannels']);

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

// A WAV header of 44.1 kHz 16-bit samples but no channels, over a second
// of data.
function wavOfNoChannels() {
  const data = 88200;
  const b = Buffer.alloc(44 + data);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + data, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);  // integer samples
  b.writeUInt16LE(0, 22);  // no channels
  b.writeUInt32LE(44100, 24);
  b.writeUInt32LE(0, 28);
  b.writeUInt16LE(0, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(data, 40);
  return b;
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
  } else if (how === 'huge') {
    // the real picture, its header's width and height made 30000 each
    const png = fs.readFileSync(file);
    png.writeUInt32BE(30000, 16);
    png.writeUInt32BE(30000, 20);
    fs.writeFileSync(file, png);
  } else if (how === 'svg') {
    fs.writeFileSync(file, '<svg xmlns="http://www.w3.org/2000/svg" width="30000" ' +
                     'height="30000"><rect width="30000" height="30000" fill="red"/></svg>\n');
  } else if (how === 'nochannels') {
    fs.writeFileSync(file, wavOfNoChannels());
  } else {
    fs.writeFileSync(file, randomBytes(name, Math.max(fs.statSync(file).size, 4096)));
  }
}

// Only a broken picture changes what the cabinet looks like; a refused one
// looks as if it were missing.
const looksIntact = (v) => v.name !== null && !PICTURES.includes(v.name);
const modelOf = (v) => (HOSTILE.has(v.how) ? {...v, how: 'missing'} : v);

const root = h.tempDir('broken');
VARIANTS.forEach((v, i) => doctor(h.copySite(path.join(root, String(i))), v));
const NO_PROGRAM = 'no-program';
const noProgram = h.copySite(path.join(root, NO_PROGRAM));
for (const name of ['pinchwell.wasm', 'pinchwell.wasm.gz']) fs.rmSync(path.join(noProgram, name), {force: true});
const modelRoot = h.tempDir('broken-model');
const site = h.servedWithBrowser(root);
const models = new Map();
before(async () => {
  const own = VARIANTS.map((v, i) => [v, i]).filter(([v]) => !looksIntact(v));
  for (const [v, i] of own) {
    let data = path.join(root, String(i), 'Data');
    if (HOSTILE.has(v.how)) {
      data = path.join(h.copySite(path.join(modelRoot, String(i))), 'Data');
      doctor(path.dirname(data), modelOf(v));
    }
    models.set(v, await h.model(data));
  }
  const intact = await h.model(path.join(h.SITE, 'Data'));
  for (const v of VARIANTS) if (looksIntact(v)) models.set(v, intact);
});

test('a broken Data/ still runs', async (t) => {
  const failed = [];
  for (const [i, v] of VARIANTS.entries()) {
    const model = models.get(v);

    const {page, problems, said} = await h.openCabinet(site.chromium.browser, `${site.server.url}${i}/`);

    try {
      const {bad} = await h.firstFrame(page, model, 15000);
      // a coin, three more (the pocket holds three: the last one is refused),
      // a short move and the claw let down; keys a few frames apart, so
      // that the game sees each press on a frame of its own
      for (let c = 0; c < 4; c++) {
        await page.keyboard.press('F5');
        await h.frames(page, 3, `${v.label}: frames after a coin`);
      }
      await page.keyboard.down('z');
      await h.frames(page, 18, `${v.label}: frames with Z held`);
      await page.keyboard.up('z');
      await h.frames(page, 3, `${v.label}: frames after Z`);
      await page.keyboard.press('x');
      // a whole play is some 160 frames
      await h.frames(page, WHOLE_PLAY.has(v.name) ? 200 : 18, `${v.label}: frames of the play`);
      // and the game runs on (a game that stopped fails the wait, saying so)
      await h.frames(page, 20, `${v.label}: 20 more frames`);
      // a hostile file is named once, and nothing else is said of it
      const named = said.filter((line) => line.includes(v.name));
      const saidOnce = !HOSTILE.has(v.how) || (named.length === 1 && said.length === 1);
      const ok = bad.length === 0 && problems.length === 0 && saidOnce;
      t.diagnostic(`${v.label}: drawn as expected ${bad.length === 0}, ran on` +
                   `${HOSTILE.has(v.how) ? `, said: ${JSON.stringify(said)}` : ''}` +
                   `${problems.length ? `, ${problems.join('; ')}` : ''}` +
                   `${bad.length ? ` (${bad.length} pixels off: ${h.describe(bad)})` : ''}`);
      if (!ok) failed.push(v.label);
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(failed, []);
});

// Before the page's scripts: the ticks of the page's repeating timers, and
// how many of them still run.
function countTimers() {
  const w = window;
  w.pwTimers = {live: 0, ticks: 0};
  const live = new Set();
  const set = w.setInterval;
  const clear = w.clearInterval;
  w.setInterval = function (f, ...rest) {
    const id = set.call(w, function (...args) {
      w.pwTimers.ticks++;
      return f.apply(this, args);
    }, ...rest);
    live.add(id);
    w.pwTimers.live = live.size;
    return id;
  };
  w.clearInterval = function (id) {
    live.delete(id);
    w.pwTimers.live = live.size;
    return clear.call(w, id);
  };
}

test('a page whose program does not load says so, and then no error comes', async (t) => {
  const page = await site.chromium.browser.newPage();
  try {
    await page.evaluateOnNewDocument(countTimers);
    const {problems} = await h.openCabinet(site.chromium.browser, `${site.server.url}${NO_PROGRAM}/`, {page});
    await page.waitForFunction(() => !document.getElementById('failed').hidden, {timeout: 15000});
    const timers = () => page.evaluate(() => window.pwTimers);
    // what the failure itself said has been said by the next tick; from
    // then on, four more ticks of every timer still running
    const failed = await timers();
    const ticked = (n) => async () => {
      const now = await timers();
      return (now.live === 0 || now.ticks >= failed.ticks + n) && now;
    };
    await h.until('a tick of the page\'s timers after the failure', ticked(1), {seen: timers});
    const before = problems.length;
    const last = await h.until('four more ticks', ticked(5), {seen: timers});
    const after = problems.slice(before);
    t.diagnostic(`timers still running: ${last.live}; said at the failure: ${JSON.stringify(problems.slice(0, before))}`);
    assert.deepEqual(after, [], `${after.length} errors after the program failed to load`);
  } finally {
    await page.close();
  }
});
