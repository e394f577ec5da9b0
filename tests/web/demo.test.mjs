// Demos in the browser: the game just played offered as a link that
// carries it (well under 2 KB), which the desktop's replay tool plays to
// the same frames; a page opened with a link plays it back to the same
// picture the Linux game shows for it; a link that is not a demo is named
// in one line and the game starts as usual; and New game starts a fresh
// cabinet in the same page.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {promisify} from 'node:util';
import zlib from 'node:zlib';

import * as h from './harness.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const REPLAY = process.env.PW_REPLAY;
const data = path.join(h.SITE, 'Data');

let server;
before(async () => {
  server = await h.serve(h.SITE);
});
after(() => server?.close());

// Not compared pixel for pixel: the texts, the grabbed ball's read-out and
// the key hints (as tests/e2e/demos.py).
const MASKED = [[0, 0, 144, 20], [496, 0, 640, 20], [249, 418, 313, 466], [391, 409, 441, 469],
                [0, 40, 80, 60]];
const mask = new Uint8Array(h.W * h.H);
for (const [x0, y0, x1, y1] of MASKED) {
  for (let y = y0; y < y1; y++) mask.fill(1, y * h.W + x0, y * h.W + x1);
}

const link = (demo) => `${server.url}#demo=${zlib.deflateRawSync(demo).toString('base64url')}`;
const demoOf = (url) => zlib.inflateRawSync(Buffer.from(url.split(/[#&]demo=/)[1], 'base64url'))
  .toString();

async function replayed(demo) {
  const d = h.tempDir('demo');
  const file = path.join(d, 'game.demo');
  fs.writeFileSync(file, demo);
  const {stdout} = await run(REPLAY, ['--keys', file], {maxBuffer: 1 << 26});
  h.removeDir(d);
  const lines = stdout.split('\n');
  return {frames: lines.filter((l) => l === 'FlipScreen').length,
          pocket: lines.filter((l) => l.includes('こづかい=')).pop()};
}

// The canvas once the demo is past `seconds` and it has come to rest.
async function still(page, seconds) {
  const t0 = Date.now();
  let last = null;
  while (Date.now() - t0 < seconds * 1000 + 30000) {
    const shot = await h.canvas(page);
    if (Date.now() - t0 > seconds * 1000 && last &&
        h.differences(shot, last, mask).length === 0) return shot;
    last = shot;
    await h.sleep(500);
  }
  throw new Error('the canvas did not come to rest');
}

test('a game played in the browser is a short link the replay tool plays to the same frames, ' +
     'and its link played in the browser shows what Linux shows', async (t) => {
  const chromium = await h.launch();
  try {
    const {page, problems} = await h.openCabinet(chromium.browser, server.url);
    const {bad} = await h.firstFrame(page, await h.model(data));
    assert.equal(bad.length, 0, `no first frame: ${h.describe(bad)}`);
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('F5');
      await h.sleep(200);
    }
    await page.keyboard.down('z');
    await h.sleep(700);
    await page.keyboard.up('z');
    await h.sleep(300);
    await page.keyboard.down('x');
    await h.sleep(1200);
    await page.keyboard.up('x');
    await h.sleep(6000);  // the play runs out; nothing decides on it
    const url = await page.evaluate(async () => {
      document.getElementById('pw-share').click();
      const field = document.getElementById('pw-link');
      for (let i = 0; i < 100 && !field.value; i++) await new Promise((r) => setTimeout(r, 50));
      return field.value;
    });
    const fragment = url.split('#')[1] || '';
    t.diagnostic(`the link: ${url.length} characters, its demo ${fragment.length}`);
    assert.ok(/^score=\d+&demo=/.test(fragment) && fragment.length < 2048,
              `a link with the score and the demo well under 2 KB: ${url.slice(0, 120)}`);
    const demo = demoOf(url);
    const lines = demo.trim().split('\n');
    // what it was played with, the seed, the keys, the end and what it came to
    assert.match(lines[0], /^pinchwell \d+\.\d+\.\d+$/);
    assert.match(lines[1], /^data [0-9a-f]{32}$/);
    assert.match(lines[2], /^tick \d+$/);
    assert.match(lines.at(-2), /^\d+ Escape$/);
    const closing = lines.at(-1).match(/^end (\d+) score (\d+)$/);
    assert.ok(closing, `the closing line: ${lines.at(-1)}`);
    assert.equal(fragment.split('&')[0], `score=${closing[2]}`, 'the link says the score');
    const end = Number(closing[1]);
    // the desktop program proves it: the same score, on the same frame
    const v = h.tempDir('verify');
    fs.writeFileSync(path.join(v, 'game.demo'), demo);
    const verified = await run(h.GAME, ['--verify', path.join(v, 'game.demo')], {cwd: root});
    h.removeDir(v);
    assert.match(verified.stdout, /: score \d+ in \d+ frames, as it claims\n$/);
    const r = await replayed(demo);
    assert.equal(r.frames, end - 1, 'the replay tool runs the frames the browser played');
    assert.ok(r.pocket.includes('=000'), `three coins taken in the replay: ${r.pocket}`);
    assert.deepEqual(problems, []);

    // played back from a link, going on past its end, beside Linux's play
    const longer = lines.slice(0, -2).concat([`${end + 1200} -`]).join('\n') + '\n';
    await page.close();  // a page in the background pauses its game
    const back = await h.openCabinet(chromium.browser, link(longer));
    await back.page.bringToFront();
    const browserShot = await still(back.page, end / 60);
    const d = h.tempDir('linux');
    fs.writeFileSync(path.join(d, 'longer.demo'), longer);
    await run('/usr/bin/python3', [path.join(path.dirname(new URL(import.meta.url).pathname),
                                             'pixels.py'), 'demo', '--game', h.GAME,
                                   '--data', data, '--demo', path.join(d, 'longer.demo'),
                                   '--seconds', String(end / 60), '--out', path.join(d, 'shot.rgb')],
              {timeout: 120000});
    const linuxShot = fs.readFileSync(path.join(d, 'shot.rgb'));
    h.removeDir(d);
    const differ = h.differences(browserShot, linuxShot, mask);
    assert.equal(differ.length, 0, `the browser's picture of the demo is Linux's: ${h.describe(differ)}`);
    assert.deepEqual(back.problems, []);
  } finally {
    await chromium.close();
  }
});

test('a link that is not a demo is named in one line, on the page too, and the game starts as usual', async () => {
  const chromium = await h.launch();
  try {
    const model = await h.model(data);
    const cases = [
      ['#demo=not*base64', "the link's demo: not a demo link"],
      // base64's letters, but not base64: the browser's own words stay out
      ['#demo=A', "the link's demo: not a demo link"],
      [`#demo=${zlib.deflateRawSync('hello, not a demo\n').toString('base64url')}`,
       "the link's demo: line 1: expected \"FRAME KEYS\""],
      [`#demo=${zlib.deflateRawSync('tick 1\n40 Z\n12 -\n').toString('base64url')}`,
       "the link's demo: line 3: frame 12 comes after frame 40"],
      [`#demo=${zlib.deflateRawSync('3 F5\n').toString('base64url')}`,
       "the link's demo: no tick line first"],
      [`#demo=${'A'.repeat(9000)}`, "the link's demo: longer than the 8192 characters"],
      [`#demo=${zlib.deflateRawSync(Buffer.alloc(4 << 20, 0x31)).toString('base64url')}`,
       "the link's demo: larger than the 1 MiB"],
    ];
    for (const [hash, says] of cases) {
      const {page, problems, said} = await h.openCabinet(chromium.browser, server.url + hash);
      await page.bringToFront();
      const {bad} = await h.firstFrame(page, model);
      assert.equal(bad.length, 0, `${says}: the game starts as usual: ${h.describe(bad)}`);
      assert.equal(said.length, 1, `${says}: one line: ${JSON.stringify(said)}`);
      assert.ok(said[0].startsWith(`pinchwell: ${says}`), `said ${said[0]}, not ${says}`);
      assert.deepEqual(problems.filter((p) => !p.includes('pinchwell: ')), []);
      // the player reads it on the page, in the program's own words
      const onPage = await h.until(`${says}: the line on the page`, () => page.evaluate(() => {
        const p = document.getElementById('pw-demo-said');
        return p && !p.hidden && p.textContent;
      }), {ms: 10000});
      assert.equal(`pinchwell: ${onPage}`, said[0], `${says}: the page's line`);
      await page.close();
    }
  } finally {
    await chromium.close();
  }
});

test('New game starts a fresh cabinet in the same page', async () => {
  const chromium = await h.launch();
  try {
    const model = await h.model(data);
    const {page, problems} = await h.openCabinet(chromium.browser, server.url);
    assert.equal((await h.firstFrame(page, model)).bad.length, 0);
    const lit = async () => h.differences(await h.canvas(page), model.rgb, model.mask).length !== 0;
    await page.keyboard.press('F5');
    await h.until('a coin lighting the credit', lit);
    await page.evaluate(() => document.getElementById('pw-new-game').click());
    const {bad} = await h.firstFrame(page, model);
    assert.equal(bad.length, 0, `a fresh cabinet, no credit: ${h.describe(bad)}`);
    await page.keyboard.down('F2');
    await h.sleep(400);
    await page.keyboard.up('F2');
    await page.keyboard.press('F5');
    // F2 held under a second: the game goes on, and takes the coin
    await h.until('the coin after a short F2 lighting the credit', lit);
    await page.keyboard.down('F2');
    await h.sleep(1300);
    await page.keyboard.up('F2');
    assert.equal((await h.firstFrame(page, model)).bad.length, 0, 'F2 held a second: fresh');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
  }
});

// The buttons a player sees that say New game.
const newGameButtons = (page) => page.evaluate(() => [...document.querySelectorAll('button')]
  .filter((b) => b.textContent.trim() === 'New game' && b.getClientRects().length > 0).length);

test('a shared game says it is a replay, passes the sender\'s idle start briskly, and can be left at any moment',
     async (t) => {
  const chromium = await h.launch();
  try {
    const model = await h.model(data);
    // ten seconds standing at the cabinet, then a coin, then the end
    const demo = 'tick 12345\n600 F5\n604 -\n700 Escape\n';
    const lit = async (page) => h.differences(await h.canvas(page), model.rgb, model.mask).length !== 0;
    const {page, problems} = await h.openCabinet(chromium.browser, link(demo));
    await page.waitForSelector('#replay:not([hidden])', {timeout: 15000});
    assert.match(await page.$eval('#replay', (p) => p.textContent), /A replay of a shared game/);
    await h.until('the replay\'s coin lighting the credit', () => lit(page), {ms: 30000});
    // the frames shown up to the coin: all 600 at the game's pace, or the
    // idle ones a frame in eight
    const shown = (await h.watch(page)).frames;
    t.diagnostic(`the coin of frame 600 lit the credit after ${shown} frames shown`);
    assert.ok(shown < 300, `${shown} frames shown before the coin of frame 600`);
    await page.waitForSelector('#ended:not([hidden])', {timeout: 15000});
    assert.equal(await page.$eval('#ended-said', (p) => p.textContent), 'The replay is over.');
    assert.equal(await newGameButtons(page), 1, 'the end offers more than one New game');
    assert.deepEqual(problems, []);
    await page.close();

    // Play this cabinet, in the middle of the replay: a fresh cabinet that
    // the player's keys play, and the link's demo gone from the address
    const again = await h.openCabinet(chromium.browser, link(demo));
    await again.page.waitForSelector('#replay:not([hidden])', {timeout: 15000});
    await again.page.click('#replay-play');
    const {bad} = await h.firstFrame(again.page, model);
    assert.equal(bad.length, 0, `no fresh cabinet: ${h.describe(bad)}`);
    assert.equal(await again.page.$eval('#replay', (p) => p.hidden), true, 'still said to be a replay');
    assert.ok(!again.page.url().includes('#demo='), `the address is still ${again.page.url()}`);
    await again.page.keyboard.press('F5');
    await h.until('the player\'s coin lighting the credit', () => lit(again.page));
    assert.deepEqual(again.problems, []);
  } finally {
    await chromium.close();
  }
});

// Before the page's scripts: a system share sheet, which keeps what it is
// given.
function shareSheet() {
  window.pwShared = [];
  Navigator.prototype.share = function (data) {
    window.pwShared.push(data);
    return Promise.resolve();
  };
}

test('Share hands the link of the game on screen to the share sheet, or copies it, and says so; ' +
     'a new game takes it away', async () => {
  const chromium = await h.launch();
  try {
    const context = chromium.browser.defaultBrowserContext();
    await context.overridePermissions(server.url, ['clipboard-read', 'clipboard-sanitized-write']);
    for (const sheet of [false, true]) {
      const page = await chromium.browser.newPage();
      if (sheet) await page.evaluateOnNewDocument(shareSheet);
      const {problems} = await h.openCabinet(chromium.browser, server.url, {page});
      await h.firstFrame(page, await h.model(data));
      await page.keyboard.press('F5');
      await h.frames(page, 30);
      // (offered once the result is shown; the game so far is shared as well)
      await page.evaluate(() => document.getElementById('pw-share').click());
      await page.waitForSelector('#pw-link-said:not([hidden])', {timeout: 10000});
      const seen = await page.evaluate(async () => ({
        link: document.getElementById('pw-link').value,
        said: document.getElementById('pw-link-said').textContent,
        shared: window.pwShared || null,
        copied: window.pwShared ? null : await navigator.clipboard.readText(),
      }));
      assert.ok(/^#score=\d+&demo=/.test(seen.link.slice(server.url.length)), `the link: ${seen.link}`);
      assert.match(demoOf(seen.link), /^pinchwell \S+\ndata [0-9a-f]+\ntick \d+\n/);
      if (sheet) {
        assert.deepEqual(seen.shared.map((s) => s.url), [seen.link], 'the share sheet was not given the link');
        assert.equal(seen.said, 'The link to this game is shared.');
      } else {
        assert.equal(seen.copied, seen.link, 'the clipboard does not hold the link');
        assert.equal(seen.said, 'The link to this game is copied: paste it to share it.');
      }
      await page.click('#pw-new-game');
      await h.until('the link gone with its game', () => page.evaluate(() =>
        document.getElementById('pw-link').hidden && document.getElementById('pw-link-said').hidden));
      assert.deepEqual(problems, []);
      await page.close();
    }
  } finally {
    await chromium.close();
  }
});
