// The hall of fame in the browser: the kept demos of whole games
// (tests/demos) prove their scores in the page's own program as on the
// desktop; the menu's Import takes a table file's proven games and Export
// gives them back; Watch plays an entry's game and Share a link says its
// score; two tabs changing the table at once keep every entry; a table in
// the page's storage that is not one is set aside with one line, and the
// first table kept asks the browser to keep the site's storage.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import * as h from './harness.mjs';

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
