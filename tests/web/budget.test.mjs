// The site's size on disk: all of it within 2.5 MB, and the game's code,
// page and face (everything but Data/, the home-screen icons/ and the
// compressed .gz copies) within 400 KB.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {SITE} from './harness.mjs';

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
    if (!name.startsWith('Data/') && !name.startsWith('icons/') && !name.endsWith('.gz')) code += size;
  }
  t.diagnostic(`the site ${all} bytes, without Data/ ${code} bytes: ` +
               [...files].filter(([n]) => !n.startsWith('Data/')).map(([n, s]) => `${n} ${s}`).join(', '));
  assert.ok(all <= 2.5e6, `the site is ${all} bytes (at most 2.5 MB)`);
  assert.ok(code <= 400e3, `the code, page and face are ${code} bytes (at most 400 KB)`);
});
