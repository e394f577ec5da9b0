// The sounds come after the first frame: nothing but the page, the program
// and the pictures is asked of the host before the cabinet shows, and an
// effect the game plays while its sound is still on its way is heard late,
// when it arrives; the game's frames never wait for it.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import * as h from './harness.mjs';

const site = h.servedWithBrowser();
const COIN = 'sei_ge_coin_watasu03.mp3';
const COIN_LENGTH = 41895;  // its samples, as sound.test.mjs reads them from the file

// Before the page's scripts: the sounds started, by their length.
function watchStarts() {
  window.pwStarted = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.pwStarted.push({length: this.buffer ? this.buffer.length : 0, at: performance.now()});
    return start.apply(this, args);
  };
}

test('the sounds are fetched after the first frame; a coin\'s sound held back is heard when it comes', async (t) => {
  const page = await site.chromium.browser.newPage();
  try {
    await page.evaluateOnNewDocument(watchStarts);
    // every request the page makes, and the coin's sound held back until let go
    const asked = [];
    let letGo;
    const held = new Promise((resolve) => { letGo = resolve; });
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      const name = decodeURIComponent(new URL(r.url()).pathname).replace(/^\//, '');
      asked.push({name, at: Date.now()});
      if (name === `Data/${COIN}`) held.then(() => r.continue());
      else r.continue();
    });
    const model = await h.model(path.join(h.SITE, 'Data'));
    const t0 = Date.now();
    const {problems} = await h.openCabinet(site.chromium.browser, site.server.url, {page});
    const {bad} = await h.firstFrame(page, model);
    assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
    const frameAt = t0 + (await h.watch(page)).times[2];
    const before = asked.filter((a) => a.at < frameAt - 20).map((a) => a.name);
    t.diagnostic(`asked before the first frame: ${before.join(', ')}`);
    assert.ok(before.every((n) => !/\.(mp3|wav)$/.test(n)), `sounds asked for before the first frame: ${before}`);
    for (const n of ['index.html', 'pinchwell.js', 'pinchwell.wasm', 'Data/bg.png']) {
      assert.ok(before.includes(n) || (n === 'index.html' && before.includes('')), `${n} was not fetched first`);
    }

    // frames over 0.7 s, as this machine draws them now
    const over = async () => {
      const a = (await h.watch(page)).frames;
      await h.sleep(700);
      return (await h.watch(page)).frames - a;
    };
    const usual = await over();
    // the coin (a key press: the sound may start) while its sound is away
    await page.keyboard.press('F5');
    const away = await over();
    const early = await page.evaluate((n) => window.pwStarted.filter((s) => s.length === n).length, COIN_LENGTH);
    assert.equal(early, 0, 'the coin\'s sound played before it arrived');
    t.diagnostic(`${away} frames in 0.7 s while the coin's sound was away, ${usual} before the coin`);
    assert.ok(away >= usual / 2, 'the game waited for the coin\'s sound');
    const freed = await page.evaluate(() => performance.now());
    letGo();
    const end = Date.now() + 10000;
    let late = [];
    while (late.length === 0 && Date.now() < end) {
      late = await page.evaluate((n) => window.pwStarted.filter((s) => s.length === n), COIN_LENGTH);
      if (late.length === 0) await h.sleep(50);
    }
    assert.equal(late.length, 1, 'the coin\'s sound was not heard once it arrived');
    t.diagnostic(`the coin's sound started ${(late[0].at - freed).toFixed(0)} ms after it was let go`);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
