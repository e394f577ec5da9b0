// Another tab in front: the cabinet stops (no frame is drawn, the sound is
// suspended) and goes on, frames and sound together, once its own tab is
// in front again.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import * as h from './harness.mjs';

const site = h.servedWithBrowser();

// Frames drawn over the given time, and the states the sound was in. (A
// running game draws 60 a second, a busy machine may take some; a paused
// one draws none.)
async function over(page, ms) {
  const a = await h.watch(page);
  await h.sleep(ms);
  const b = await h.watch(page);
  return {frames: b.frames - a.frames, audio: b.audio};
}

test('the game pauses while another tab is in front and goes on when its own is back', async (t) => {
  const model = await h.model(path.join(h.SITE, 'Data'));
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const {bad} = await h.firstFrame(page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  // the coin is also the key press that lets the sound start
  await page.keyboard.press('F5');
  await h.sleep(500);
  const playing = await over(page, 1000);
  t.diagnostic(`in front: ${playing.frames} frames in 1 s, sound ${playing.audio}`);
  assert.ok(playing.frames >= 40, `${playing.frames} frames in a second in front`);
  assert.deepEqual(playing.audio, ['running']);

  const other = await site.chromium.browser.newPage();
  await other.bringToFront();
  await h.sleep(300);
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
  const hidden = await over(page, 2000);
  t.diagnostic(`behind: ${hidden.frames} frames in 2 s, sound ${hidden.audio}`);
  assert.equal(hidden.frames, 0, 'frames were drawn behind another tab');
  assert.deepEqual(hidden.audio, ['suspended']);

  await page.bringToFront();
  await h.sleep(300);
  const back = await over(page, 1000);
  t.diagnostic(`in front again: ${back.frames} frames in 1 s, sound ${back.audio}`);
  assert.ok(back.frames >= 40, `${back.frames} frames in a second back in front`);
  assert.deepEqual(back.audio, ['running']);
  assert.deepEqual(problems, []);
  await other.close();
  await page.close();
});
