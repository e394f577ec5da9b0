// The sounds in the browser: every sound file of Data/ is decoded as the
// game starts, before any key is pressed, to exactly the length the file
// declares (the sample frames of a WAV's data chunk; an MP3's frames less
// the encoder's delay and padding, from its LAME info tag), and nothing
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

  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  // every sound is handed to the decoder as the page starts
  const decodes = await h.until('every sound decoded', async () => {
    const d = (await h.watch(page)).decodes;
    return d.length >= expected.size && d.every((e) => e.length !== null || e.failed) && d;
  }, {ms: 30000, every: 100, seen: async () => (await h.watch(page)).decodes});
  const seen = new Set();
  for (const d of decodes) {
    const e = expected.get(d.bytes);
    assert.ok(e, `a file of ${d.bytes} bytes, not one of the sounds, reached the decoder`);
    const [name, length] = e;
    seen.add(name);
    t.diagnostic(`${name}: ${d.length} samples at ${d.rate} Hz (declared ${length})`);
    assert.ok(!d.failed, `${name} did not decode`);
    assert.equal(d.rate, 44100, `${name} decoded at ${d.rate} Hz`);
    assert.equal(d.length, length, `${name} decoded to ${d.length} samples, declares ${length}`);
  }
  assert.equal(seen.size, expected.size, `decoded: ${[...seen].join(', ')}`);
  assert.deepEqual(problems, []);
  await page.close();
});
