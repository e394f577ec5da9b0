// The hall of fame in the browser: the kept demos of whole games
// (tests/demos) prove their scores in the page's own program as on the
// desktop; the menu's Import takes a table file's proven games and Export
// gives them back; Watch plays an entry's game and Share a link says its
// score; two tabs changing the table at once keep every entry; a table in
// the page's storage that is not one is set aside with one line, and the
// first table kept asks the browser to keep the site's storage.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import {promisify} from 'node:util';

import * as d from './device.mjs';
import * as h from './harness.mjs';

const run = promisify(execFile);

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const demos = path.join(root, 'tests/demos');
const data = path.join(h.SITE, 'Data');

// The kept demos and what each replays to (tests/kept_demos_test.cpp).
const KEPT = [['three-coins-65000', 65000, 16865], ['three-coins-44000', 44000, 12704],
              ['three-coins-31000', 31000, 9130]];
const demoOf = (name) => fs.readFileSync(path.join(demos, `${name}.demo`), 'utf8');

// The same game played on for `later` idle frames: another demo, the same score.
function later(name, frames) {
  const lines = demoOf(name).trim().split('\n');
  const end = Number(lines.at(-2).split(' ')[0]) + frames;
  const score = lines.at(-1).split(' ').at(-1);
  return lines.slice(0, -2).concat([`${end} Escape`, `end ${end} score ${score}`]).join('\n') + '\n';
}

const entry = (score, initials, demo) =>
  `entry ${score} ${initials} 2027-01-03 ${demo.split('\n').length - 1}\n${demo}`;
const table = (...entries) => 'pinchwell hall of fame 1\n' + entries.join('');

let server;
before(async () => {
  server = await h.serve(h.SITE);
});
after(() => server?.close());

async function cabinet(browser, url = server.url) {
  const c = await h.openCabinet(browser, url);
  await c.page.bringToFront();
  const {bad} = await h.firstFrame(c.page, await h.model(data));
  assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
  return c;
}

const listed = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('#fame-list li span'), (s) => s.textContent));

test('the kept demos prove their scores and last frames in the browser', async () => {
  const chromium = await h.launch();
  try {
    const {page} = await cabinet(chromium.browser);
    for (const [name, score, frames] of KEPT) {
      const said = await page.evaluate((t) => Module.pinchwellFame.verify(t), demoOf(name));
      assert.equal(said, `score ${score} in ${frames} frames, as it claims`, name);
    }
    const doctored = demoOf('three-coins-31000').replace('score 31000', 'score 99000');
    const said = await page.evaluate((t) => Module.pinchwellFame.verify(t), doctored);
    assert.match(said, /^score 31000 in 9130 frames; it claims score 99000; /);
    // the game runs on after the proofs made inside it
    await h.frames(page, 30, 'the game going on');
  } finally {
    await chromium.close();
  }
});

test('Import takes the proven games into the menu\'s table, Export gives them back, ' +
     'Watch plays one and Share a link says its score', async (t) => {
  const chromium = await h.launch();
  try {
    const {page, said} = await cabinet(chromium.browser);
    // the first table kept asks the browser to keep the site's storage
    await page.evaluate(() => {
      window.pwPersistAsked = 0;
      navigator.storage.persist = () => { window.pwPersistAsked++; return Promise.resolve(true); };
    });
    const file = path.join(h.tempDir('fame'), 'hall-of-fame.txt');
    const doctored = demoOf('three-coins-31000').replace('score 31000', 'score 99000');
    fs.writeFileSync(file, table(entry(44000, 'BOB', demoOf('three-coins-44000')),
                                 entry(99000, 'EVE', doctored),
                                 entry(65000, 'ANN', demoOf('three-coins-65000')),
                                 entry(31000, 'CAT', demoOf('three-coins-31000'))));
    await page.click('#pw-fame');
    assert.ok(await page.$eval('#fame', (d) => !d.hidden), 'the Hall of fame opens');
    assert.deepEqual(await listed(page), [], 'empty at first');
    const input = await page.$('#fame-file');
    await input.uploadFile(file);
    const line = await h.until('the import said what it took', () => page.evaluate(() => {
      const p = document.getElementById('fame-said');
      return !p.hidden && p.textContent;
    }));
    assert.equal(line, 'hall-of-fame.txt: 3 games taken into the hall of fame, ' +
                       '1 left out: not proven by its demo');
    assert.deepEqual(await listed(page), ['1. ANN 65000 2027-01-03', '2. BOB 44000 2027-01-03',
                                          '3. CAT 31000 2027-01-03']);
    assert.equal(await page.evaluate(() => window.pwPersistAsked), 1, 'persistent storage asked');
    const exported = await page.evaluate(() => Module.pinchwellFame.exportText());
    assert.equal(exported, table(entry(65000, 'ANN', demoOf('three-coins-65000').trimEnd() + '\n'),
                                 entry(44000, 'BOB', demoOf('three-coins-44000')),
                                 entry(31000, 'CAT', demoOf('three-coins-31000'))));
    assert.ok(said.every((l) => !l.includes('set aside')), JSON.stringify(said));

    // Share a link: the score in the link, the entry's game in it
    await page.evaluate(() => document.querySelectorAll('#fame-list li')[1]
      .querySelectorAll('button')[1].click());
    const url = await h.until('the link', () => page.$eval('#pw-link', (l) => !l.hidden && l.value));
    assert.match(url, /#score=44000&demo=[A-Za-z0-9_-]+$/);
    t.diagnostic(`the link of 44000: ${url.length} characters`);

    // Watch: the page again, playing the entry's game from its start
    await page.evaluate(() => {
      window.pwBefore = true;
      document.querySelector('#fame-list li button').click();
    });
    const hash = await h.until('the page again, with the entry\'s game', () => page.evaluate(() =>
      !window.pwBefore && document.readyState === 'complete' && location.hash).catch(() => null));
    assert.match(hash, /^#score=65000&demo=/);
    await h.frames(page, 120, 'the entry\'s game playing');
    assert.equal(await page.$eval('#pw-demo-said', (p) => p.hidden), true, 'no line: it is a demo');
  } finally {
    await chromium.close();
  }
});

test('two tabs changing the table at once keep every entry', async () => {
  const chromium = await h.launch();
  try {
    const a = await cabinet(chromium.browser);
    const b = await cabinet(chromium.browser);
    const mine = (n0) => table(...[0, 1, 2, 3].map((i) =>
      entry(31000, 'TAB', later('three-coins-31000', n0 + i))));
    // each tab takes four games of its own, both at once
    await Promise.all([a.page.evaluate((x) => Module.pinchwellFame.importText(x, 'a.txt'), mine(10)),
                       b.page.evaluate((x) => Module.pinchwellFame.importText(x, 'b.txt'), mine(20))]);
    await h.until('both imports kept', async () =>
      (await a.page.evaluate(() => Module.pinchwellFame.table().length)) === 8, {ms: 20000});
    assert.equal(await b.page.evaluate(() => Module.pinchwellFame.table().length), 8);
  } finally {
    await chromium.close();
  }
});

test('a table in the page\'s storage that is not one is set aside with one line', async () => {
  const chromium = await h.launch();
  try {
    const {page, said} = await cabinet(chromium.browser);
    await page.evaluate(() => localStorage.setItem('pinchwell-hall-of-fame', 'GIF89a, not ours'));
    assert.deepEqual(await page.evaluate(() => Module.pinchwellFame.table()), []);
    await h.until('the line', () => said.find((l) => l.includes('set aside')), {ms: 10000});
    const lines = said.filter((l) => l.includes('hall of fame') || l.includes('set aside'));
    assert.equal(lines.length, 1, JSON.stringify(lines));
    assert.match(lines[0], /^pinchwell: this browser's storage for the page: not a hall of fame of Pinchwell's; set aside as the page's storage item pinchwell-hall-of-fame.set-aside-1/);
    assert.equal(await page.evaluate(() => localStorage.getItem('pinchwell-hall-of-fame.set-aside-1')),
                 'GIF89a, not ours', 'never lost');
  } finally {
    await chromium.close();
  }
});

// ---- a whole game played on the page ------------------------------------------

// The canvas pixel at (x, y) as 0xRRGGBB.
const pixel = (rgb, x, y) => (rgb[3 * (y * h.W + x)] << 16) | (rgb[3 * (y * h.W + x) + 1] << 8) |
  rgb[3 * (y * h.W + x) + 2];
// The panel's chrome edge (platform/core/frame/fame.cpp), and its letters' red.
const CHROME = 0xb3bdd1;
const panelUp = async (page) => pixel(await h.canvas(page), 69, 33) === CHROME;
const LIT = [0xff, 0x5a, 0x4e];
const litIn = (rgb, x0, y0, x1, y1) => {
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = 3 * (y * h.W + x);
      if (rgb[i] === LIT[0] && rgb[i + 1] === LIT[1] && rgb[i + 2] === LIT[2]) n++;
    }
  }
  return n;
};

// The next play aimed from the game as the page has recorded it so far.
async function aim(page) {
  const dir = h.tempDir('aim');
  const file = path.join(dir, 'so-far.demo');
  fs.writeFileSync(file, await page.evaluate(() => Module.pinchwellFame.demo()));
  const {stdout} = await run('/usr/bin/python3', [path.join(root, 'tests/demos/aim.py'), 'next',
                                                   '--replay', process.env.PW_REPLAY, '--keys', file]);
  h.removeDir(dir);
  if (stdout.trim() === 'DONE') return null;
  const [, z, x, gain, close, hurry, rest] = stdout.trim().split(' ').map(Number);
  return {z, x, gain, close, hurry, rest};
}

// A key held for so many of the game's frames.
async function hold(page, key, frames) {
  await page.keyboard.down(key);
  await h.frames(page, frames, `${key} held ${frames} frames`, 60000);
  await page.keyboard.up(key);
}

// A controller plugged in, as the Gamepad API shows it (play.test.mjs).
function plugPad() {
  const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
               axes: [0, 0, 0, 0], buttons: []};
  for (let i = 0; i < 17; i++) pad.buttons.push({pressed: false, touched: false, value: 0});
  window.testPad = pad;
  Object.defineProperty(Navigator.prototype, 'getGamepads', {value: () => [pad]});
  const e = new Event('gamepadconnected');
  e.gamepad = pad;
  window.dispatchEvent(e);
}

test('a whole game played on the page enters: initials from the touch buttons, the keys and ' +
     'a controller, the table shown with the entry lit, its demo proven on the desktop', async (t) => {
  const chromium = await h.launch();
  try {
    const page = await chromium.browser.newPage();
    const cdp = await d.emulate(page, d.PHONES[1]);

    const {problems} = await h.openCabinet(chromium.browser, server.url, {page});
    const {bad} = await h.firstFrame(page, await h.model(data));
    assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
    const finger = d.fingers(cdp);
    const at = {};
    for (const name of ['Coin', 'Move', 'Drop']) at[name] = await d.centre(page, `[aria-label="${name}"]`);
    // three coins, from the touch button
    for (let i = 0; i < 3; i++) {
      await finger.tap(at.Coin);
      await h.frames(page, 6, 'a coin taken');
    }
    // play on the keyboard, aimed afresh before every play, until the result is over
    let plays = 0;
    let won = 0;
    for (let next = await aim(page); next; next = await aim(page)) {
      assert.ok(++plays <= 16, 'the game never ended');
      won += next.gain;
      t.diagnostic(`play ${plays}: Move ${next.z}, Drop ${next.x}, to win ${next.gain}`);
      await hold(page, 'z', next.z);
      await h.frames(page, 5);
      await hold(page, 'x', next.x);
      await h.frames(page, next.close, 'the claw closing and lifting', 60000);
      await hold(page, 'Tab', next.hurry);
      await h.frames(page, next.rest, 'the claw letting go', 60000);
    }
    t.diagnostic(`${plays} plays, aimed to win ${won}`);
    await h.until('the initials asked', () => panelUp(page), {ms: 20000});

    // the first letter from the touch buttons (a touch brings them back)
    await finger.tap({x: 20, y: 20});
    await h.frames(page, 10);
    const tap = async (name) => {
      await finger.tap(at[name]);
      await h.frames(page, 4);
    };
    await tap('Move');
    await tap('Move');
    await tap('Drop');
    // the second from the keys: Hurry steps back to B, Drop takes it
    await page.keyboard.press('Tab');
    await h.frames(page, 4);
    await page.keyboard.press('x');
    await h.frames(page, 4);
    // the third from the controller: right steps on to C, A takes it
    await page.evaluate(plugPad);
    const button = async (i) => {
      await page.evaluate((i) => { window.testPad.buttons[i].pressed = true; window.testPad.buttons[i].value = 1; }, i);
      await h.frames(page, 3);
      await page.evaluate((i) => { window.testPad.buttons[i].pressed = false; window.testPad.buttons[i].value = 0; }, i);
      await h.frames(page, 3);
    };
    await button(15);
    await button(0);
    // the table, the new entry lit (its row blinks red)
    let lit = 0;
    await h.until('the entry lit in the table', async () =>
      (lit = litIn(await h.canvas(page), 72, 100, 568, 132)) > 20, {ms: 10000});
    const table = await h.until('the table kept', async () => {
      const t = await page.evaluate(() => Module.pinchwellFame.table());
      return t.length === 1 && t[0].initials === 'CBC' && t;
    }, {ms: 10000});
    t.diagnostic(`the entry: ${table[0].initials} ${table[0].score}; ${lit} lit pixels in its row`);
    assert.ok(table[0].score > 0 && table[0].proven);
    // any key takes the table away
    await page.keyboard.press('F5');
    await h.until('the table gone', async () => !(await panelUp(page)), {ms: 10000});
    // the entry's demo, proven by the desktop program
    const dir = h.tempDir('entry');
    fs.writeFileSync(path.join(dir, 'entry.demo'), table[0].demo);
    const {stdout} = await run(h.GAME, ['--verify', path.join(dir, 'entry.demo')], {cwd: root});
    h.removeDir(dir);
    assert.match(stdout, new RegExp(`: score ${table[0].score} in \\d+ frames, as it claims\n$`));
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
  }
});
