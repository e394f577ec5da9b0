// The cabinet as an installed app: Chromium finds nothing against
// installing it; after one visit it starts and plays with the host gone;
// and a rebuilt site is picked up at the next start, but not by a page
// where a game is on.
import {execFile} from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';
import {test} from 'node:test';

import * as h from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const run = promisify(execFile);

// The page's service worker active and its cache holding every file it
// lists; the cache's name.
async function kept(page) {
  return page.evaluate(async () => {
    const r = await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const sw = await (await fetch(r.active.scriptURL)).text();
    const build = sw.match(/var BUILD = '([0-9a-f]+)'/)[1];
    const files = JSON.parse(sw.match(/var FILES = (\[[^\]]*\])/)[1].replace(/,\s*\]/, ']'));
    const cache = await caches.open(`pinchwell-${build}`);
    const held = await Promise.all(files.map((f) => cache.match(f.split('/').map(encodeURIComponent).join('/'))));
    return {names, build, files: files.length, missing: files.filter((f, i) => !held[i])};
  });
}

async function untilKept(page, ms = 30000, without = []) {
  const end = Date.now() + ms;
  for (;;) {
    const k = await Promise.race([kept(page), h.sleep(2000).then(() => null)]).catch(() => null);
    if (k && JSON.stringify(k.missing) === JSON.stringify(without) && k.names.length === 1) return k;
    if (Date.now() > end) throw new Error(`the site was not kept: ${JSON.stringify(k)}`);
    await h.sleep(200);
  }
}

// Where the crane is after a coin and Z held for half a second (without
// the coin it does not move).
async function play(page, data) {
  await page.keyboard.press('F5');
  await h.frames(page, 12, 'the coin taken');
  await page.keyboard.down('z');
  await h.sleep(500);
  await page.keyboard.up('z');
  return h.crane(await h.still(page, 'the crane stopped'), data, 5, 60);
}

test('installable, and after one visit it starts and plays with the host gone', async (t) => {
  const dir = h.copySite(path.join(h.tempDir('offline'), 'sub'));
  // from a sub-folder of the host
  let server = await h.serve(path.dirname(dir));
  const url = `${server.url}sub/`;
  const chromium = await h.launch();
  try {
    const data = path.join(dir, 'Data');
    const model = await h.model(data);
    const {page, problems} = await h.openCabinet(chromium.browser, url);
    // (the page links its manifest once the first frame is drawn)
    assert.equal((await h.firstFrame(page, model)).bad.length, 0, 'no first frame');
    const cdp = await page.createCDPSession();
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    t.diagnostic(`manifest ${manifest.url}, ${manifest.errors.length} errors`);
    assert.deepEqual(manifest.errors, []);
    const k = await untilKept(page);
    t.diagnostic(`kept ${k.files} files in ${k.names}`);

    // the host goes away
    const port = new URL(server.url).port;
    server.close();
    await page.reload({waitUntil: 'load'});
    const {bad} = await h.firstFrame(page, model);
    assert.equal(bad.length, 0, `no first frame offline: ${h.describe(bad)}`);
    const found = await play(page, data);
    t.diagnostic(`offline: a coin and Z held 0.5 s moved the crane ${found.x} px`);
    assert.ok(found.changed >= 50 && found.error < 0.5 && found.x >= 3, `no coin offline: ${JSON.stringify(found)}`);
    // the sounds came from the cache too: each decoded (or refused) once
    // its decode, which runs beside the game, is over
    const done = (d) => d.length !== null || d.failed;
    let decodes = [];
    const waited = Date.now();
    await h.until('the sounds decoded offline', async () => {
      decodes = (await h.watch(page)).decodes;
      return decodes.length >= 6 && decodes.every(done);
    }, {seen: () => `${decodes.filter(done).length} of ${decodes.length} decodes over`});
    t.diagnostic(`${decodes.length} sounds decoded offline, ${Date.now() - waited} ms after the crane moved`);
    assert.deepEqual(problems, []);
    assert.ok(port);
  } finally {
    await chromium.close();
    server.close();
  }
});

test('a file missing from the host leaves it out of the offline copy, not the whole site', async (t) => {
  const dir = h.copySite(path.join(h.tempDir('offline-missing'), 'site'));
  // the host lacks one of the sounds its site lists
  fs.rmSync(path.join(dir, 'Data', 'cat1a.mp3'));
  const server = await h.serve(dir);
  const chromium = await h.launch();
  try {
    const model = await h.model(path.join(dir, 'Data'));
    const {page, problems, said} = await h.openCabinet(chromium.browser, server.url);
    const k = await untilKept(page, 30000, ['Data/cat1a.mp3']);
    t.diagnostic(`kept ${k.files - 1} of ${k.files} files`);
    await h.until('the page told of the file left out', () =>
      said.find((l) => l.includes('Data/cat1a.mp3')), {ms: 10000});
    server.close();
    await page.reload({waitUntil: 'load'});
    const {bad} = await h.firstFrame(page, model);
    assert.equal(bad.length, 0, `no first frame offline: ${h.describe(bad)}`);
    assert.deepEqual(problems.filter((p) => !p.includes('cat1a.mp3')), []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// The site in dir rebuilt with one change to its page: the marker. The
// host dates its files to the second and answers a browser that asks
// whether they changed since then with "not modified": a rebuild within
// the second of the last would go unseen. Each rebuild's files are dated a
// minute after the last one's, as a rebuild a player meets always is.
let dated = Math.ceil(Date.now() / 1000);
async function rebuild(dir, marker) {
  const file = path.join(dir, 'index.html');
  const page = fs.readFileSync(file, 'utf8').replace(/<meta name="pinchwell-build"[^>]*>\n?/, '');
  fs.writeFileSync(file, page.replace('<head>', `<head>\n<meta name="pinchwell-build" content="${marker}">`));
  await run('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(root, 'platform/web/site/sw.js')}`, '-P',
                      path.join(root, 'cmake/web_sw.cmake')]);
  dated += 60;
  for (const name of ['index.html', 'sw.js']) fs.utimesSync(path.join(dir, name), dated, dated);
}
const markerOf = (page) => page.evaluate(() => document.querySelector('meta[name="pinchwell-build"]')?.content ?? null);

test('a rebuilt site is picked up at the next start, never in the middle of a game', async (t) => {
  const dir = h.copySite(path.join(h.tempDir('rebuilt'), 'site'));
  const server = await h.serve(dir);
  const chromium = await h.launch();
  try {
    await rebuild(dir, 'one');
    const first = (await h.openCabinet(chromium.browser, server.url)).page;
    const k1 = await untilKept(first);
    assert.equal(await markerOf(first), 'one');
    await first.close();

    await rebuild(dir, 'two');
    const second = (await h.openCabinet(chromium.browser, server.url)).page;
    // the old site starts, finds the new one and starts again as it
    const end = Date.now() + 30000;
    while (await markerOf(second).catch(() => null) !== 'two' && Date.now() < end) await h.sleep(200);
    assert.equal(await markerOf(second), 'two', 'the rebuilt site was not picked up');
    const k2 = await untilKept(second);
    t.diagnostic(`caches: ${k1.names} then ${k2.names}`);
    assert.notEqual(k2.build, k1.build);

    // a game on: the next rebuild waits for the next start
    await second.keyboard.press('F5');
    let loads = 0;
    second.on('load', () => loads++);
    await rebuild(dir, 'three');
    const waiting = await second.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update();
      const w = r.installing || r.waiting;
      if (w && w.state !== 'installed') {
        await new Promise((resolve) => w.addEventListener('statechange', () => w.state === 'installed' && resolve()));
      }
      return !!r.waiting;
    });
    assert.ok(waiting, 'the third site did not arrive');
    await h.sleep(1000);
    assert.equal(loads, 0, 'the page started again in the middle of a game');
    assert.equal(await markerOf(second), 'two');
    await second.close();
    const third = (await h.openCabinet(chromium.browser, server.url)).page;
    const end3 = Date.now() + 30000;
    while (await markerOf(third).catch(() => null) !== 'three' && Date.now() < end3) await h.sleep(200);
    assert.equal(await markerOf(third), 'three', 'the third site was not picked up at the next start');
    await third.close();
  } finally {
    await chromium.close();
    server.close();
  }
});
