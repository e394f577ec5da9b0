// Playing in the browser: the pace of the crane under a held Z (and under a
// controller's button); the game's
// keys kept from the browser (F5 does not reload, Tab does not move the
// focus) while the game runs, and given back once it has ended; and the
// game standing still while another window has the keyboard.
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as h from './harness.mjs';

let server;
before(async () => {
  server = await h.serve(h.SITE);
});
after(() => server?.close());

// Runs action; the middle of the time it took, in seconds.
async function midpoint(action) {
  const t0 = performance.now();
  await action();
  return (t0 + performance.now()) / 2000;
}

const data = path.join(h.SITE, 'Data');

// The cabinet in a new page, once its first frame is drawn.
async function shown(chromium, page) {
  const model = await h.model(data);
  const opened = await h.openCabinet(chromium.browser, server.url, {page});
  const {bad} = await h.firstFrame(opened.page, model);
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  return opened;
}

test('F5, then Z held 3 s, moves the crane a pixel a frame for the time held, each frame put whole', async (t) => {
  const chromium = await h.launch();
  try {
    const {page, problems} = await shown(chromium);
    const x0 = (await h.crane(await h.canvas(page), data, -10, 10)).x;
    assert.equal(x0, 0, `the crane starts at x=${x0}`);
    // the coin's key comes before Z's, and the game reads them in turn
    await page.keyboard.press('F5');
    const down = await midpoint(() => page.keyboard.down('z'));
    await h.sleep(3000);
    const up = await midpoint(() => page.keyboard.up('z'));
    const held = up - down;
    const want = held * h.FPS;
    const found = await h.crane(await h.still(page), data, Math.round(want) - 60,
                                Math.round(want) + 60);
    const moved = found.x - x0;
    t.diagnostic(`Z held ${held.toFixed(3)} s: the crane moved ${moved} px`);
    assert.ok(found.changed >= 50 && found.error < 0.5 && found.runner > found.error + 0.05,
              `no clear crane on the canvas: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(moved - want) <= 9,
              `Z held ${held.toFixed(3)} s moved the crane ${moved} px ` +
              `(${want.toFixed(1)} at 60 a second, +- 9)`);
    await h.frames(page, 30);
    const again = await h.crane(await h.canvas(page), data, found.x - 20, found.x + 20);
    assert.equal(again.x, found.x, 'the crane moves on after Z is let go');
    // The browser may show the canvas at the end of any task of the page:
    // each of those frames put all its parts within one.
    const {tasks} = await h.watch(page);
    const granted = await page.evaluate(() =>
      document.getElementById('screen').getContext('2d').getContextAttributes());
    t.diagnostic(`pictures put in ${tasks.shown} tasks, at most ${tasks.mostParts} parts in one; ` +
                 `the canvas: ${JSON.stringify(granted)}`);
    assert.ok(tasks.shown >= 150, `only ${tasks.shown} tasks put a picture on the canvas`);
    assert.equal(tasks.split, 0, `${tasks.split} of ${tasks.shown} tasks put part of a frame`);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
  }
});

// A game controller, as the Gamepad API shows it to the page: one in the
// standard layout, its buttons pressed by the test.
test('a controller plays too: Start drops a coin, the pad\'s right moves the crane, Back held quits', async (t) => {
  const chromium = await h.launch();
  try {
    const {page, problems} = await shown(chromium);
    await page.evaluate(() => {
      const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                   axes: [0, 0, 0, 0], buttons: []};
      for (let i = 0; i < 17; i++) pad.buttons.push({pressed: false, touched: false, value: 0});
      window.testPad = pad;
      Object.defineProperty(Navigator.prototype, 'getGamepads', {value: () => [pad]});
      const e = new Event('gamepadconnected');
      e.gamepad = pad;
      window.dispatchEvent(e);
    });
    // (each returns the frames the game had run when the page changed it)
    const button = (i, down) => page.evaluate((i, down) => {
      window.testPad.buttons[i].pressed = down;
      window.testPad.buttons[i].value = down ? 1 : 0;
      return window.pinchwellFrames || 0;
    }, i, down);
    // a button is read once a frame: each press is held over a few frames
    await button(9, true);
    await h.frames(page, 3);
    await button(9, false);
    await h.frames(page, 3);
    // the pad is read once a frame, so the crane moves a pixel for each
    // frame the game ran with it held (on a busy machine fewer than 60 a
    // second)
    let f0;
    const down = await midpoint(async () => { f0 = await button(15, true); });
    await h.sleep(1000);
    let f1;
    const up = await midpoint(async () => { f1 = await button(15, false); });
    const held = up - down;
    const frames = f1 - f0;
    const found = await h.crane(await h.still(page), data, 0, frames + 60);
    t.diagnostic(`the pad's right held ${held.toFixed(3)} s, ${frames} frames: the crane moved ${found.x} px`);
    assert.ok(found.changed >= 50 && found.error < 0.5, `no clear crane: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(found.x - frames) <= 2,
              `the pad's right held for ${frames} frames moved the crane ${found.x} px (+- 2)`);
    // Back: a slip does not quit (it calls the card of the controls, which
    // a second's hold then takes down without quitting), a second's hold
    // does (counted in frames: a busy machine draws fewer, never more)
    const ended = () => page.evaluate(() => !document.getElementById('ended').hidden);
    await button(8, true);
    await h.sleep(400);
    await button(8, false);
    await h.frames(page, 10);
    assert.equal(await ended(), false, 'a short press of Back ended the game');
    await button(8, true);
    await h.frames(page, 90);
    await button(8, false);
    await h.frames(page, 10);
    assert.equal(await ended(), false, 'Back held while the card was up ended the game');
    const held8 = await midpoint(() => button(8, true));
    await h.until('the game ended by Back held', ended, {ms: 15000});
    const took = performance.now() / 1000 - held8;
    t.diagnostic(`Back held: the game ended after ${took.toFixed(2)} s`);
    assert.ok(took >= 0.9, `Back ended the game after ${took.toFixed(2)} s, before a second`);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
  }
});

// Real key presses, through the X server into a Chromium window: keys sent
// through the DevTools protocol never reach the browser's own shortcuts,
// and a headless Chromium has no F5 to reload with.
test('in a window: F5 and Tab are the game\'s, another window\'s focus pauses it, after Escape they are the browser\'s', async (t) => {
  const x = await h.xvfb();
  const chromium = await h.launch({display: x.display});
  try {
    const [page] = await chromium.browser.pages();
    const {problems} = await shown(chromium, page);
    let loads = 0;
    page.on('load', () => loads++);
    // the keyboard to the page, not the browser's toolbar: a click on the canvas
    const windows = (await x.x(['search', '--onlyvisible', '--name', 'Pinchwell'])).stdout.split(/\s+/);
    await x.x(['windowfocus', '--sync', windows[0]]);
    const [cx, cy] = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [Math.round(window.screenX + r.x + r.width / 2),
              Math.round(window.screenY + window.outerHeight - window.innerHeight + r.y + r.height / 2)];
    });
    await x.x(['mousemove', String(cx), String(cy), 'click', '1']);
    const focused = () => page.evaluate(() => document.activeElement.tagName);
    const before = await focused();
    const ran = (await h.watch(page)).frames;

    await x.x(['key', 'F5']);
    await x.x(['key', 'Tab']);
    // a reload would start the count afresh in a new document
    await h.frames(page, 30, 'the game running after F5 and Tab');
    assert.equal(loads, 0, 'F5 reloaded the page while the game runs');
    assert.equal(await focused(), before, 'Tab moved the focus while the game runs');

    // another window takes the keyboard: the page stays in sight, the game stops
    const focus = (want, what) => h.until(what, async () =>
      (await page.evaluate(() => document.hasFocus())) === want);
    x.client('xlogo', ['-geometry', '120x120+1100+0']);
    const other = (await x.x(['search', '--sync', '--onlyvisible', '--class', 'xlogo'])).stdout.split(/\s+/)[0];
    await x.x(['windowfocus', '--sync', other]);
    await focus(false, 'the page losing the keyboard to another window');
    // once away, nothing is drawn however long it stays so
    const a = (await h.watch(page)).frames;
    await h.sleep(1000);
    const away = (await h.watch(page)).frames - a;
    await x.x(['windowfocus', '--sync', windows[0]]);
    await focus(true, 'the page getting the keyboard back');
    await h.frames(page, 30, 'frames with the keyboard back');
    t.diagnostic(`${away} frames in a second with another window focused`);
    assert.equal(away, 0, 'frames ran while another window had the keyboard');

    await x.x(['key', 'Escape']);
    await page.waitForSelector('#ended:not([hidden])', {timeout: 5000});
    await x.x(['key', 'Tab']);
    await h.until('Tab being the browser\'s again after the end',
                  async () => (await focused()) !== before, {ms: 5000, seen: focused});
    await x.x(['key', 'F5']);
    await page.waitForSelector('#ended[hidden]', {timeout: 10000});
    assert.equal(loads, 1, 'after the end F5 reloads the page to play again');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    x.close();
  }
});
