// What the phone and tablet tests (and bench/web_phone.mjs) share: a page
// emulating a device's screen and touch through the DevTools protocol,
// fingers on it, and where the page put the picture and its buttons.
import zlib from 'node:zlib';

import * as h from './harness.mjs';

// CSS pixels, device pixels per CSS pixel; the phones people hold upright.
export const PHONES = [
  {name: '360 x 640', width: 360, height: 640, dpr: 3},
  {name: '390 x 844', width: 390, height: 844, dpr: 3},
  {name: '412 x 915', width: 412, height: 915, dpr: 2.625},
];
export const TABLET = {name: '768 x 1024', width: 768, height: 1024, dpr: 2};
export const DESKTOP = {name: 'desktop 1280 x 900', width: 1280, height: 900, dpr: 1, desktop: true};

// The fewest screen pixels that are a whole number of CSS pixels: the page
// puts the picture's corner and size on such steps.
export function stepOf(dpr) {
  for (let q = 1; q <= 64; q++) if (Number.isInteger(Math.round(q / dpr * 1e6) / 1e6)) return q;
  return 1;
}

// What the sizing rule (the program's, the same on every system) gives for
// the room (CSS pixels) the page has: a whole number of the screen's pixels
// per game pixel when that reaches 90 % of the largest size that fits, else
// the largest size of whole groups of 4 steps wide; the width in CSS pixels.
export function ruled(room, dpr) {
  const best = Math.min(Math.floor(room[0] * dpr + 1e-6) / h.W, Math.floor(room[1] * dpr + 1e-6) / h.H);
  const whole = Math.floor(best);
  if (whole >= 1 && whole >= 0.9 * best) return {width: h.W * whole / dpr, sharp: false};
  const group = 4 * stepOf(dpr);
  return {width: Math.max(group, Math.floor(h.W * best / group) * group) / dpr, sharp: true};
}

// The same device held the other way round.
export const turned = (d) => ({...d, name: `${d.name} turned`, width: d.height, height: d.width});

const MOBILE_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                  'Chrome/130.0.0.0 Mobile Safari/537.36';

// The page as the device shows it: its screen, and touch unless it is a
// desktop. The DevTools session for the fingers.
export async function emulate(page, d) {
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setDeviceMetricsOverride', {
    width: d.width, height: d.height, deviceScaleFactor: d.dpr, mobile: !d.desktop,
    screenOrientation: d.width > d.height ? {type: 'landscapePrimary', angle: 90}
                                          : {type: 'portraitPrimary', angle: 0},
  });
  if (!d.desktop) {
    await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    await cdp.send('Emulation.setUserAgentOverride', {userAgent: MOBILE_UA, platform: 'Linux armv8l'});
  }
  return cdp;
}

// Fingers: each a touch point {x, y, id}; set() takes every finger that
// is down after the change, tap() touches one point and lets go. (The
// protocol lifts the fingers a touchEnd names, all of them when it names
// none.)
export function fingers(cdp) {
  let down = [];
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  return {
    async set(points) {
      const was = down;
      down = points;
      const ids = new Set(points.map((p) => p.id));
      const lifted = was.filter((p) => !ids.has(p.id));
      if (points.length === 0) {
        if (was.length) await send('touchEnd', []);
        return;
      }
      if (lifted.length) await send('touchEnd', lifted);
      const kept = new Set(was.map((p) => p.id));
      if (points.some((p) => !kept.has(p.id))) await send('touchStart', points);
      else await send('touchMove', points);
    },
    async cancel() {
      down = [];
      await send('touchCancel', []);
    },
    // one finger down at point {x, y} and up again
    async tap(point) {
      await this.set([{x: point.x, y: point.y, id: 1}]);
      await this.set([]);
    },
  };
}

// The middle of an element, in CSS pixels.
export async function centre(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
}

// Where the page shows the picture (the canvas seen, the game's own or the
// scaled copy) and its buttons, and the viewport; rectangles as
// [left, top, right, bottom] in CSS pixels.
export async function layout(page) {
  return page.evaluate(() => {
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom];
    };
    const view = document.getElementById('view');
    const shown = view.hidden ? document.getElementById('screen') : view;
    const buttons = [...document.querySelectorAll('#pad button')]
      .filter((b) => b.offsetParent !== null)
      .map((b) => ({name: b.getAttribute('aria-label') || b.textContent.trim(), rect: rect(b)}));
    const vv = window.visualViewport;
    // held: a whole scale the page's copy holds in a box of whole CSS pixels
    // (its right and bottom edges up to a step larger than the picture)
    return {picture: rect(shown), sharp: !view.hidden && view.dataset.scale === 'sharp',
            held: !view.hidden && view.dataset.scale === 'whole',
            dpr: window.devicePixelRatio,
            viewport: [0, 0, vv.width, vv.height], scale: vv.scale, buttons,
            stage: rect(document.getElementById('stage'))};
  });
}

// Waits until the page's layout satisfies ok, or the deadline; the last one.
export async function settled(page, ok, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const l = await layout(page);
    if (ok(l) || Date.now() > end) return l;
    await h.sleep(50);
  }
}

// A PNG's chunks, as [type, body].
function chunksOf(png) {
  const out = [];
  for (let at = 8; at + 8 <= png.length;) {
    const length = png.readUInt32BE(at);
    out.push([png.toString('latin1', at + 4, at + 8), png.subarray(at + 8, at + 8 + length)]);
    at += 12 + length;
  }
  return out;
}

// A PNG without interlacing, 8 bits a channel or a palette of 1 to 8 bits
// (as zopflipng may store a picture of few colours): its header and its
// bytes unfiltered, channels bytes a pixel as stored (a palette's index,
// grey, RGB...).
function unfilter(png) {
  const list = chunksOf(png);
  const ihdr = list.find(([type]) => type === 'IHDR')[1];
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  const depth = ihdr[8];
  const kind = ihdr[9];
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[kind];
  const packed = kind === 3 && [1, 2, 4].includes(depth);
  if ((depth !== 8 && !packed) || ihdr[12] !== 0 || !channels) {
    throw new Error('not an 8-bit or palette PNG without interlacing');
  }
  const raw = zlib.inflateSync(Buffer.concat(list.filter(([type]) => type === 'IDAT').map(([, b]) => b)));
  // the row's bytes; a filter looks back by a pixel's bytes, or one byte
  // of packed indices
  const stride = packed ? Math.ceil(width * depth / 8) : width * channels;
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  if (!packed) return {width, height, kind, channels, stored: rows, list};
  // one index a byte
  const out = Buffer.alloc(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const bit = x * depth;
      out[y * width + x] = (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    }
  }
  return {width, height, kind, channels, stored: out, list};
}

// A PNG of 8-bit RGB or RGBA (as Chromium writes screenshots) or of a
// palette (as zopflipng may store a picture of few colours), not
// interlaced, as {width, height, rgb}, and its pixels as RGB or RGBA bytes
// (channels bytes each, alpha and all; a palette's pixels as its colours,
// with alpha when it has a tRNS chunk).
export function decodePng(png) {
  const got = unfilter(png);
  const {width, height, kind, list} = got;
  let {channels, stored} = got;
  if (kind === 3) {
    const rgba = decodeRgba(png).pixels;
    channels = list.some(([type]) => type === 'tRNS') ? 4 : 3;
    stored = Buffer.alloc(width * height * channels);
    for (let i = 0; i < width * height; i++) rgba.copy(stored, channels * i, 4 * i, 4 * i + channels);
  } else if (kind !== 2 && kind !== 6) {
    throw new Error('not an 8-bit RGB(A) or palette PNG');
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    rgb[3 * i] = stored[channels * i];
    rgb[3 * i + 1] = stored[channels * i + 1];
    rgb[3 * i + 2] = stored[channels * i + 2];
  }
  return {width, height, rgb, channels, pixels: stored};
}

// Any PNG that unfilter reads (grey, RGB, a palette, with alpha or a tRNS
// chunk) as its RGBA pixels, as a decoder gives them; and the table
// of parts it carries (platform/core/common/files.h, PictureParts), or
// null: {width, height, x, y, later: [{x, y, name}]}.
export function decodeRgba(png) {
  const {width, height, kind, channels, stored, list} = unfilter(png);
  const palette = list.find(([type]) => type === 'PLTE')?.[1];
  const trns = list.find(([type]) => type === 'tRNS')?.[1];
  const pixels = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = stored.subarray(channels * i, channels * (i + 1));
    let rgba;
    if (kind === 3) {
      rgba = [palette[3 * s[0]], palette[3 * s[0] + 1], palette[3 * s[0] + 2], trns && s[0] < trns.length ? trns[s[0]] : 255];
    } else if (kind === 0 || kind === 4) {
      rgba = [s[0], s[0], s[0], kind === 4 ? s[1] : trns && trns.readUInt16BE(0) === s[0] ? 0 : 255];
    } else if (kind === 2) {
      const key = trns && trns.readUInt16BE(0) === s[0] && trns.readUInt16BE(2) === s[1] && trns.readUInt16BE(4) === s[2];
      rgba = [s[0], s[1], s[2], key ? 0 : 255];
    } else {
      rgba = s;
    }
    pixels.set(rgba, 4 * i);
  }
  const table = list.find(([type]) => type === 'prTs')?.[1];
  let parts = null;
  if (table) {
    parts = {width: table.readUInt32BE(0), height: table.readUInt32BE(4), x: table.readUInt32BE(8),
             y: table.readUInt32BE(12), later: []};
    for (let at = 16; at < table.length;) {
      const n = table[at + 8];
      parts.later.push({x: table.readUInt32BE(at), y: table.readUInt32BE(at + 4),
                        name: table.toString('latin1', at + 9, at + 9 + n)});
      at += 9 + n;
    }
  }
  return {width, height, pixels, parts};
}

// Whether a PNG counts as transparent, as the core tells it (files.h,
// PngHasTransparency): an alpha channel, or a tRNS chunk before its data.
export function transparentPng(png) {
  if (png[25] === 4 || png[25] === 6) return true;
  for (const [type] of chunksOf(png)) {
    if (type === 'tRNS') return true;
    if (type === 'IDAT') return false;
  }
  return false;
}
