// The site's size on disk: all of it within 2.5 MB, and the game's code,
// page and face (everything but Data/, the home-screen icons/ and the
// compressed .gz and .br copies) within 400 KB; and the site's pictures,
// in fewer bytes than Data/'s, the same pixels exactly.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {decodePng} from './device.mjs';
import {SITE} from './harness.mjs';

const DATA = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../Data');

function sizes(dir, out = new Map(), prefix = '') {
  for (const e of fs.readdirSync(dir, {withFileTypes: true})) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) sizes(p, out, `${prefix}${e.name}/`);
    else out.set(`${prefix}${e.name}`, fs.statSync(p).size);
  }
  return out;
}

test('the site holds its size budget', (t) => {
  const files = sizes(SITE);
  for (const name of ['index.html', 'pinchwell.js', 'pinchwell.wasm']) {
    assert.ok(files.has(name), `the site has no ${name}`);
  }
  let all = 0;
  let code = 0;
  for (const [name, size] of files) {
    all += size;
    if (!name.startsWith('Data/') && !name.startsWith('icons/') && !/\.(gz|br)$/.test(name)) code += size;
  }
  t.diagnostic(`the site ${all} bytes, without Data/ ${code} bytes: ` +
               [...files].filter(([n]) => !n.startsWith('Data/')).map(([n, s]) => `${n} ${s}`).join(', '));
  assert.ok(all <= 2.5e6, `the site is ${all} bytes (at most 2.5 MB)`);
  assert.ok(code <= 400e3, `the code, page and face are ${code} bytes (at most 400 KB)`);
});

test('the site\'s pictures are Data/\'s pixels, exactly, in fewer bytes', (t) => {
  const names = fs.readdirSync(DATA).filter((n) => n.endsWith('.png'));
  assert.ok(names.length >= 4, `only ${names.length} pictures in Data/`);
  let was = 0;
  let now = 0;
  for (const name of names) {
    const ours = fs.readFileSync(path.join(DATA, name));
    const site = fs.readFileSync(path.join(SITE, 'Data', name));
    was += ours.length;
    now += site.length;
    const a = decodePng(ours);
    const b = decodePng(site);
    assert.deepEqual([b.width, b.height, b.channels], [a.width, a.height, a.channels], `${name}'s shape`);
    assert.ok(Buffer.compare(a.pixels, b.pixels) === 0, `${name}: the site's pixels are not Data/'s`);
    assert.ok(site.length <= ours.length, `${name}: ${site.length} bytes on the site, ${ours.length} in Data/`);
  }
  t.diagnostic(`the pictures: ${was} bytes in Data/, ${now} on the site`);
});
