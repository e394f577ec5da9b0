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

test('F5, then Z held 3 s, moves the crane 180 +- 9 px', async (t) => {
  const chromium = await h.launch();
  try {
    const {page, problems} = await shown(chromium);
    const x0 = (await h.crane(await h.canvas(page), data, -10, 10)).x;
    assert.equal(x0, 0, `the crane starts at x=${x0}`);
    await page.keyboard.press('F5');
    await h.sleep(300);
    const down = await midpoint(() => page.keyboard.down('z'));
    await h.sleep(3000);
    const up = await midpoint(() => page.keyboard.up('z'));
    await h.sleep(250);
    const found = await h.crane(await h.canvas(page), data, 120, 240);
    const moved = found.x - x0;
    t.diagnostic(`Z held ${(up - down).toFixed(3)} s: the crane moved ${moved} px`);
    assert.ok(found.changed >= 50 && found.error < 0.5 && found.runner > found.error + 0.05,
              `no clear crane on the canvas: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(moved - 180) <= 9,
              `Z held ${(up - down).toFixed(3)} s moved the crane ${moved} px (180 +- 9)`);
    await h.sleep(500);
    const still = await h.crane(await h.canvas(page), data, found.x - 20, found.x + 20);
    assert.equal(still.x, found.x, 'the crane moves on after Z is let go');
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
    const button = (i, down) => page.evaluate((i, down) => {
      window.testPad.buttons[i].pressed = down;
      window.testPad.buttons[i].value = down ? 1 : 0;
    }, i, down);
    await button(9, true);
    await h.sleep(200);
    await button(9, false);
    await h.sleep(200);
    const down = await midpoint(() => button(15, true));
    await h.sleep(1000);
    const up = await midpoint(() => button(15, false));
    await h.sleep(250);
    const found = await h.crane(await h.canvas(page), data, 20, 100);
    t.diagnostic(`the pad's right held ${(up - down).toFixed(3)} s: the crane moved ${found.x} px`);
    assert.ok(found.changed >= 50 && found.error < 0.5, `no clear crane: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(found.x - 60) <= 9, `the crane moved ${found.x} px (60 +- 9)`);
    // Back: a slip does not quit, a second's hold does
    const ended = () => page.evaluate(() => !document.getElementById('ended').hidden);
    await button(8, true);
    await h.sleep(400);
    await button(8, false);
    await h.sleep(300);
    assert.equal(await ended(), false, 'a short press of Back ended the game');
    await button(8, true);
    await h.sleep(1400);
    assert.equal(await ended(), true, 'Back held for a second did not end the game');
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
    await h.sleep(1000);
    assert.equal(loads, 0, 'F5 reloaded the page while the game runs');
    assert.equal(await focused(), before, 'Tab moved the focus while the game runs');
    assert.ok((await h.watch(page)).frames > ran + 30, 'the game stopped running');

    // another window takes the keyboard: the page stays in sight, the game stops
    const frames = async () => {
      const a = (await h.watch(page)).frames;
      await h.sleep(1000);
      return (await h.watch(page)).frames - a;
    };
    x.client('xlogo', ['-geometry', '120x120+1100+0']);
    const other = (await x.x(['search', '--sync', '--onlyvisible', '--class', 'xlogo'])).stdout.split(/\s+/)[0];
    await x.x(['windowfocus', '--sync', other]);
    await h.sleep(300);
    const away = await frames();
    await x.x(['windowfocus', '--sync', windows[0]]);
    await h.sleep(300);
    const back = await frames();
    t.diagnostic(`frames in a second: ${away} with another window focused, ${back} with the keyboard back`);
    assert.equal(away, 0, 'frames ran while another window had the keyboard');
    assert.ok(back >= 40, `${back} frames in a second with the keyboard back`);

    await x.x(['key', 'Escape']);
    await page.waitForSelector('#ended:not([hidden])', {timeout: 5000});
    await x.x(['key', 'Tab']);
    await h.sleep(300);
    assert.notEqual(await focused(), before, 'after the end Tab is the browser\'s again');
    await x.x(['key', 'F5']);
    await page.waitForSelector('#ended[hidden]', {timeout: 10000});
    assert.equal(loads, 1, 'after the end F5 reloads the page to play again');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    x.close();
  }
});
