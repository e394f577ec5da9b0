// The site's size on disk: all of it within 2.5 MB, and the game's code,
// page and face (everything but Data/, the home-screen icons/ and the
// compressed .gz and .br copies) within 400 KB; and the site's pictures
// (those in parts put together), in fewer bytes than Data/'s, the same
// pixels exactly.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {decodeRgba, transparentPng as transparent} from './device.mjs';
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

// The site's picture of that name as the program makes it: its first part,
// and the later parts it names put in place; and every file's size.
function sitePicture(name) {
  const first = decodeRgba(fs.readFileSync(path.join(SITE, 'Data', name)));
  const files = [[name, fs.statSync(path.join(SITE, 'Data', name)).size]];
  if (!first.parts) return {...first, files};
  const {width, height} = first.parts;
  const pixels = Buffer.alloc(width * height * 4);
  const put = (part, x, y) => {
    assert.ok(x + part.width <= width && y + part.height <= height, `${name}: a part outside the picture`);
    for (let r = 0; r < part.height; r++) {
      part.pixels.copy(pixels, ((y + r) * width + x) * 4, r * part.width * 4, (r + 1) * part.width * 4);
    }
  };
  put(first, first.parts.x, first.parts.y);
  for (const {x, y, name: file} of first.parts.later) {
    const bytes = fs.readFileSync(path.join(SITE, 'Data', file));
    files.push([file, bytes.length]);
    put(decodeRgba(bytes), x, y);
  }
  return {width, height, pixels, files};
}

test('the site\'s pictures, their parts put together, are Data/\'s pixels, exactly, in fewer bytes', (t) => {
  const names = fs.readdirSync(DATA).filter((n) => n.endsWith('.png'));
  assert.ok(names.length >= 4, `only ${names.length} pictures in Data/`);
  let was = 0;
  let now = 0;
  let first = 0;
  for (const name of names) {
    const ours = fs.readFileSync(path.join(DATA, name));
    const site = sitePicture(name);
    const bytes = site.files.reduce((n, [, size]) => n + size, 0);
    was += ours.length;
    now += bytes;
    first += site.files[0][1];
    const a = decodeRgba(ours);
    assert.deepEqual([site.width, site.height], [a.width, a.height], `${name}'s size`);
    assert.ok(Buffer.compare(a.pixels, site.pixels) === 0, `${name}: the site's pixels are not Data/'s`);
    assert.ok(bytes <= ours.length, `${name}: ${bytes} bytes on the site, ${ours.length} in Data/`);
    // a transparent draw blends a picture whose file says it is transparent
    // (the first part's, for a picture in parts) and leaves black out of any other
    assert.equal(transparent(fs.readFileSync(path.join(SITE, 'Data', name))), transparent(ours),
                 `${name}: the site's first part is not as transparent as Data/'s picture`);
  }
  t.diagnostic(`the pictures: ${was} bytes in Data/, ${now} on the site, ${first} of them before the first frame`);
});

test('the site\'s icons are the icons\' pixels, exactly, in fewer bytes', (t) => {
  const icons = path.resolve(DATA, '../tools/icons/out');
  const pairs = [['icon.png', 'pinchwell-32.png'], ['icons/pinchwell-192.png', 'pinchwell-192.png'],
                 ['icons/pinchwell-512.png', 'pinchwell-512.png'],
                 ['icons/pinchwell-maskable-512.png', 'pinchwell-maskable-512.png'],
                 ['icons/apple-touch-icon.png', 'pinchwell-apple-180.png']];
  let was = 0;
  let now = 0;
  for (const [site, source] of pairs) {
    const ours = fs.readFileSync(path.join(icons, source));
    const theirs = fs.readFileSync(path.join(SITE, site));
    const a = decodeRgba(ours);
    const b = decodeRgba(theirs);
    assert.deepEqual([b.width, b.height], [a.width, a.height], `${site}'s size`);
    assert.ok(Buffer.compare(a.pixels, b.pixels) === 0, `${site}: not ${source}'s pixels`);
    assert.ok(theirs.length <= ours.length, `${site}: ${theirs.length} bytes, ${source} ${ours.length}`);
    was += ours.length;
    now += theirs.length;
  }
  t.diagnostic(`the icons: ${was} bytes made, ${now} on the site`);
});
