// Another tab in front: the cabinet stops (no frame is drawn, the sound is
// suspended) and goes on, frames and sound together, once its own tab is
// in front again.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import * as h from './harness.mjs';

const site = h.servedWithBrowser();

// The page's own state: in sight or not, and the states of its sound.
const state = (page) => page.evaluate(() => ({
  visible: document.visibilityState,
  audio: window.pwWatch.contexts.map((c) => c.state),
}));

test('the game pauses while another tab is in front and goes on when its own is back', async (t) => {
  const model = await h.model(path.join(h.SITE, 'Data'));
  const {page, problems} = await h.openCabinet(site.chromium.browser, site.server.url);
  const {bad} = await h.firstFrame(page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  // the coin is also the key press that lets the sound start
  await page.keyboard.press('F5');
  await h.until('the sound running after the coin', async () => {
    const s = await state(page);
    return s.audio.length === 1 && s.audio[0] === 'running';
  }, {seen: () => state(page)});
  // frames go on in front (how many a second is bench/web.mjs's to measure)
  await h.frames(page, 30, 'frames in front');

  const other = await site.chromium.browser.newPage();
  await other.bringToFront();
  await h.until('the page hidden and its sound suspended behind another tab', async () => {
    const s = await state(page);
    return s.visible === 'hidden' && s.audio.join() === 'suspended';
  }, {seen: () => state(page)});
  // once hidden, nothing is drawn however long it stays so
  const a = (await h.watch(page)).frames;
  await h.sleep(2000);
  const hidden = (await h.watch(page)).frames - a;
  t.diagnostic(`behind: ${hidden} frames in 2 s`);
  assert.equal(hidden, 0, 'frames were drawn behind another tab');
  assert.deepEqual((await state(page)).audio, ['suspended']);

  await page.bringToFront();
  await h.until('the page in sight and its sound running again', async () => {
    const s = await state(page);
    return s.visible === 'visible' && s.audio.join() === 'running';
  }, {seen: () => state(page)});
  await h.frames(page, 30, 'frames back in front');
  assert.deepEqual(problems, []);
  await other.close();
  await page.close();
});
