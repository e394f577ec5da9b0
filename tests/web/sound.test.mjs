// The sounds in the browser: every sound file of Data/ is decoded as the
// game starts, before any key is pressed, to exactly the length the file
// declares (the sample frames of a WAV's data chunk; an MP3's frames less
// the encoder's delay and padding, from its LAME info tag), the long tune
// in pieces that come together as the whole file decodes, and nothing
// that is not a sound reaches the decoder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as h from './harness.mjs';

const site = h.servedWithBrowser();

// Sample frames a WAV file holds.
function wavFrames(b) {
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE') return null;
  let align = 0;
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString('latin1', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') align = b.readUInt16LE(at + 20);
    if (id === 'data') return align ? Math.floor(Math.min(size, b.length - at - 8) / align) : null;
    at += 8 + size + (size & 1);
  }
  return null;
}

// Samples an MPEG-1 Layer III file with a LAME info tag decodes to.
function mp3Samples(b) {
  let at = 0;
  if (b.toString('latin1', 0, 3) === 'ID3') {
    at = 10 + ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]);
  }
  const mono = (b[at + 3] >> 6) === 3;
  const tag = at + 4 + (mono ? 17 : 32);
  const name = b.toString('latin1', tag, tag + 4);
  if (name !== 'Info' && name !== 'Xing') return null;
  const flags = b.readUInt32BE(tag + 4);
  if (!(flags & 1)) return null;
  const frames = b.readUInt32BE(tag + 8);
  let lame = tag + 8 + 4;
  if (flags & 2) lame += 4;
  if (flags & 4) lame += 100;
  if (flags & 8) lame += 4;
  const delay = (b[lame + 21] << 4) | (b[lame + 22] >> 4);
  const padding = ((b[lame + 22] & 15) << 8) | b[lame + 23];
  return frames * 1152 - delay - padding;
}

// The files that reach the decoder whole, and the long MP3s that reach it
// in pieces of whole frames, the first with the file's head.
const MP3_HEAD = /^(494433|fff[ab])/;

test('every sound decodes at start-up to its declared length', async (t) => {
  const data = path.join(h.SITE, 'Data');
  const expected = new Map();  // size in bytes -> [name, length]
  for (const name of fs.readdirSync(data)) {
    const b = fs.readFileSync(path.join(data, name));
    const length = name.endsWith('.wav') ? wavFrames(b) : name.endsWith('.mp3') ? mp3Samples(b) : undefined;
    if (length === undefined) continue;
    assert.ok(length > 0, `${name} declares no length`);
    expected.set(b.length, [name, length]);
  }
  assert.equal(expected.size, 6, 'the six sounds of Data/, each its own size');
  const longest = Math.max(...expected.keys());

  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  // every sound is handed to the decoder as the page starts: each of the
  // others whole, and the longest in pieces (or whole, which fails below)
  const others = [...expected.keys()].filter((size) => size !== longest);
  const decodes = await h.until('every sound decoded', async () => {
    const d = (await h.watch(page)).decodes;
    return others.every((size) => d.some((e) => e.bytes === size)) &&
           d.some((e) => !others.includes(e.bytes)) && d.every((e) => e.length !== null || e.failed) && d;
  }, {ms: 30000, every: 100, seen: async () => (await h.watch(page)).decodes});
  const seen = new Set();
  let pieces = 0;
  for (const d of decodes) {
    assert.ok(!d.failed, `${d.bytes} bytes did not decode`);
    assert.equal(d.rate, 44100, `${d.bytes} bytes decoded at ${d.rate} Hz`);
    const e = expected.get(d.bytes);
    if (!e) {
      assert.ok(MP3_HEAD.test(d.head) && d.bytes < longest,
                `${d.bytes} bytes starting ${d.head}, neither a sound nor a piece of one, reached the decoder`);
      pieces++;
      continue;
    }
    const [name, length] = e;
    seen.add(name);
    t.diagnostic(`${name}: ${d.length} samples at ${d.rate} Hz (declared ${length})`);
    assert.equal(d.length, length, `${name} decoded to ${d.length} samples, declares ${length}`);
  }
  // the tune's own length is what the next test plays
  t.diagnostic(`${pieces} pieces of the longest sound`);
  const [tune] = expected.get(longest);
  assert.ok(!seen.has(tune) && pieces > 0, `${tune} was decoded whole`);
  assert.equal(seen.size, expected.size - 1, `decoded: ${[...seen].join(', ')}`);
  assert.deepEqual(problems, []);
  await page.close();
});

// The tune is decoded in pieces so that no one task of the page makes all
// of its samples; what plays is what the file decodes to whole.
test('the tune decoded in pieces plays as the whole file decodes, sample for sample', async (t) => {
  const data = path.join(h.SITE, 'Data');
  const [name] = fs.readdirSync(data).filter((n) => n.endsWith('.mp3'))
    .sort((a, b) => fs.statSync(path.join(data, b)).size - fs.statSync(path.join(data, a)).size);
  const length = mp3Samples(fs.readFileSync(path.join(data, name)));
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  try {
    // the coin is the key press that lets the sound start
    await h.frames(page, 1, 'the first frame', 20000);
    await page.keyboard.press('F5');
    await h.until('the tune playing', () => page.evaluate(
      (n) => window.pwWatch.played.some((b) => b && b.length === n), length), {ms: 30000, every: 100});
    const got = await page.evaluate(async (file, n) => {
      const tune = window.pwWatch.played.find((b) => b && b.length === n);
      const bytes = await (await fetch(`Data/${encodeURIComponent(file)}`)).arrayBuffer();
      const whole = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(bytes);
      let off = 0, most = 0;
      for (let c = 0; c < whole.numberOfChannels; c++) {
        const a = whole.getChannelData(c), b = tune.getChannelData(c);
        for (let i = 0; i < a.length; i++) {
          const e = Math.abs(a[i] - b[i]);
          if (e > 1e-6) off++;
          if (e > most) most = e;
        }
      }
      return {length: whole.length, channels: [whole.numberOfChannels, tune.numberOfChannels], off, most};
    }, name, length);
    t.diagnostic(`${name}: ${JSON.stringify(got)}`);
    assert.equal(got.length, length);
    assert.deepEqual(got.channels, [2, 2]);
    assert.equal(got.off, 0, `${got.off} samples differ, by up to ${got.most}`);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
