// The pictures come in parts: before the first frame only what the idle
// cabinet's first frames draw, the rest after it. A part that never comes
// (the host has lost it) is said once and the game plays on, its first frame
// still the desktop's; once every part has come, a frame that shows them
// all (the lower cabinet at a game's end, scrolled down to) is the
// desktop's pixel for pixel.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {promisify} from 'node:util';
import zlib from 'node:zlib';

import {decodeRgba} from './device.mjs';
import * as h from './harness.mjs';
import * as scrolled from './scrolled.mjs';

const run = promisify(execFile);
const here = path.dirname(new URL(import.meta.url).pathname);
const DATA = scrolled.DATA;

// The later parts' files the site's pictures name, as the program says them.
function laterParts(site) {
  const names = [];
  for (const name of fs.readdirSync(path.join(site, 'Data'))) {
    if (!/\.png$/.test(name) || /\.part\d+\.png$/.test(name)) continue;
    const {parts} = decodeRgba(fs.readFileSync(path.join(site, 'Data', name)));
    for (const p of parts?.later || []) names.push(p.name);
  }
  return names;
}

test('parts that never come are said once each; the first frame is the desktop\'s and the game plays', async (t) => {
  const dir = h.copySite(h.tempDir('no-parts'));
  const lost = laterParts(dir);
  assert.ok(lost.length >= 3, `the site's pictures name ${lost.length} later parts`);
  for (const name of lost) fs.rmSync(path.join(dir, 'Data', name));
  const server = await h.serve(dir);
  const chromium = await h.launch();
  try {
    const model = await h.model(path.join(dir, 'Data'));
    const desktop = await h.desktopFrame(h.GAME, DATA);
    const {page, problems, said} = await h.openCabinet(chromium.browser, server.url);
    const {shot, bad} = await h.firstFrame(page, model);
    assert.equal(bad.length, 0, `the first frame is not the cabinet: ${h.describe(bad)}`);
    const apart = h.differences(shot, desktop, model.mask);
    assert.equal(apart.length, 0, `${apart.length} pixels differ from the desktop's: ${h.describe(apart)}`);
    // the game plays on: a coin, and the crane moved
    await page.keyboard.press('F5');
    await h.frames(page, 12, 'the coin taken');
    await page.keyboard.down('z');
    await h.frames(page, 30, 'frames with Z held');
    await page.keyboard.up('z');
    const found = await h.crane(await h.still(page), path.join(dir, 'Data'), 20, 60);
    assert.ok(found.x >= 20, `the crane did not move: ${JSON.stringify(found)}`);
    // each missing part said once (the program asked for them all after its first frame)
    // (the offline copy says on its own that it leaves them out)
    const want = lost.map((n) => `pinchwell: ./Data/${n}: no such file`).sort();
    const program = () => said.filter((line) => !line.startsWith('pinchwell: the offline copy '));
    await h.until('each missing part said', async () => program().length >= want.length, {seen: program});
    await h.frames(page, 30, 'frames after');
    assert.deepEqual(program().sort(), want);
    assert.deepEqual(problems, []);
    t.diagnostic(`${lost.length} parts never came: ${lost.join(', ')}`);
  } finally {
    await chromium.close();
    server.close();
  }
});

test('once every part has come, the lower cabinet at a game\'s end is the desktop\'s, pixel for pixel', async (t) => {
  const server = await h.serve(h.SITE);
  const chromium = await h.launch();
  const d = h.tempDir('result');
  try {
    fs.writeFileSync(path.join(d, 'result.demo'), scrolled.DEMO);
    // the desktop's picture of the same demo, beside the browser's
    const linux = run('/usr/bin/python3', [path.join(here, 'pixels.py'), 'demo', '--game', h.GAME, '--data', DATA,
                                           '--demo', path.join(d, 'result.demo'), '--seconds',
                                           String(scrolled.SECONDS), '--out', path.join(d, 'shot.rgb')],
                      {timeout: 180000});
    const link = `${server.url}#demo=${zlib.deflateRawSync(scrolled.DEMO).toString('base64url')}`;
    const {page, problems} = await h.openCabinet(chromium.browser, link);
    const shot = await scrolled.resting(page);
    await linux;
    const desktop = fs.readFileSync(path.join(d, 'shot.rgb'));
    const lower = scrolled.lowerCabinet(shot);
    t.diagnostic(`the lower cabinet's ${lower.checked} opaque pixels on the screen, ${lower.bad.length} not bg.png's`);
    assert.ok(lower.checked > 100000, `only ${lower.checked} pixels of the lower cabinet on the screen: not scrolled`);
    assert.equal(lower.bad.length, 0, `the lower cabinet is not bg.png's: ${h.describe(lower.bad)}`);
    const apart = h.differences(shot, desktop, scrolled.MASK);
    assert.equal(apart.length, 0, `${apart.length} pixels differ from the desktop's: ${h.describe(apart)}`);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});
