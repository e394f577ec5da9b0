// What the browser tests (and bench/web.mjs) share: the built site served
// on 127.0.0.1, Debian's Chromium started through puppeteer-core with a
// profile of its own, the canvas read back, a private Xvfb for the cases
// that need real key presses, and the window tests' pixel model
// (pixels.py, over tests/e2e/pictures.py).
//
// Paths come from the environment ctest sets: PW_WEB_SITE (the built
// site) and PW_GAME (the desktop build).
// Every process started here is ended by end() or, at the latest, when
// this process exits.

import {execFile, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';
import {after, before} from 'node:test';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SITE = process.env.PW_WEB_SITE;
export const GAME = process.env.PW_GAME;
export const CHROMIUM = process.env.PW_CHROMIUM || '/usr/bin/chromium';
const PYTHON = '/usr/bin/python3';
export const W = 640;
export const H = 480;
export const FPS = 60;

const run = promisify(execFile);
// Only for pacing a test's own input (how long a key is held) and for the
// pauses between polls: a result is decided by until() and the events it
// waits for.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls look() until it gives something truthy, and returns that; throws
// after ms, saying what the last look saw (seen(), or the value itself).
export async function until(what, look, {ms = 15000, every = 20, seen} = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const got = await look();
    if (got) return got;
    if (Date.now() > end) {
      const last = seen ? await seen() : got;
      throw new Error(`${what}: not within ${ms} ms (saw ${JSON.stringify(last)})`);
    }
    await sleep(every);
  }
}

// Waits until the game has run n more frames than it had (a frame that
// changed nothing puts no picture on the canvas); the count then.
export async function frames(page, n, what = `${n} frames`, ms = 15000) {
  const start = (await watch(page)).frames;
  let now = start;
  await until(what, async () => (now = (await watch(page)).frames) >= start + n,
              {ms, seen: () => `${now - start} frames run`});
  return now;
}

// The canvas once the crane has stood still over a few frames: the crane
// band (rows 24 to 160) the same before and after them.
export async function still(page, what = 'the crane standing still', ms = 15000) {
  const band = (rgb) => rgb.subarray(24 * W * 3, 160 * W * 3);
  let shot = await canvas(page);
  return until(what, async () => {
    await frames(page, 3, `${what}: frames`, ms);
    const next = await canvas(page);
    const same = Buffer.compare(band(shot), band(next)) === 0;
    shot = next;
    return same && next;
  }, {ms});
}

// ---- processes and folders ------------------------------------------------

const children = new Set();
const folders = new Set();
process.on('exit', () => {
  for (const c of children) {
    try { process.kill(-c.pid, 'SIGKILL'); } catch { /* gone */ }
  }
  for (const d of folders) fs.rmSync(d, {recursive: true, force: true});
});

export function startProcess(command, args, options = {}) {
  const child = spawn(command, args, {detached: true, ...options});
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

export function stopProcess(child) {
  if (!children.has(child)) return;
  try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
  children.delete(child);
}

export function tempDir(name) {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), `pinchwell-web-${name}-`));
  folders.add(d);
  return d;
}

export function removeDir(d) {
  fs.rmSync(d, {recursive: true, force: true});
  folders.delete(d);
}

// Reads lines from a stream until one matches; its match.
function lineMatching(stream, re, what, ms = 15000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: nothing after ${ms} ms`)), ms);
    stream.on('data', (chunk) => {
      text += chunk;
      const m = text.match(re);
      if (m) {
        clearTimeout(timer);
        stream.removeAllListeners('data');
        stream.resume();
        resolve(m);
      }
    });
  });
}

// ---- the site -------------------------------------------------------------

// Serves the folder on 127.0.0.1, on a port the system picks.
export async function serve(dir) {
  const server = startProcess(PYTHON, ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
                                '--directory', dir], {stdio: ['ignore', 'pipe', 'ignore']});
  const m = await lineMatching(server.stdout, /port (\d+)/, 'http.server');
  return {url: `http://127.0.0.1:${m[1]}/`, close: () => stopProcess(server)};
}

// A copy of the site to break.
export function copySite(dest) {
  fs.cpSync(SITE, dest, {recursive: true});
  return dest;
}

// For a test file: the folder served and a headless Chromium for all its
// tests, both ended after them. Their fields are set once before() has run.
export function servedWithBrowser(dir = SITE) {
  const s = {server: null, chromium: null};
  before(async () => {
    s.server = await serve(dir);
    s.chromium = await launch();
  });
  after(async () => {
    await s.chromium?.close();
    s.server?.close();
  });
  return s;
}

// ---- the browser ----------------------------------------------------------

// Debian's Chromium in a new, empty profile: headless, or in a window on the
// given X display, with any more switches asked for. It reaches nothing but
// 127.0.0.1.
export async function launch({display, args = []} = {}) {
  const profile = tempDir('profile');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: !display,
    userDataDir: profile,
    env: display ? {...process.env, DISPLAY: display} : process.env,
    defaultViewport: display ? null : {width: 1000, height: 900},
    // (the sandbox cannot start as root)
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--window-size=1000,900', '--window-position=0,0', ...args],
  });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      removeDir(profile);
    },
  };
}

// Before the page's own scripts: a count of the pictures the cabinet puts
// on its canvas (one a frame) and when the first came, the WebAudio
// contexts it makes, what each decodeAudioData was given (its size and
// first bytes) and gave back, and the buffers of the sounds started.
export function watchPage() {
  const w = window;
  w.pwWatch = {presents: 0, times: [], contexts: [], decodes: [], played: [],
               tasks: {shown: 0, split: 0, mostParts: 0}};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let task = null;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    // the times of the first pictures, from the start of the navigation
    if (w.pwWatch.presents++ < 8) w.pwWatch.times.push(performance.now());
    // The pictures put in one task of the page: the browser may show the
    // canvas at the end of any task, so a task that ends before its frame
    // does (the frame count has not moved on) would show part of a frame.
    if (this.canvas.id === 'screen') {
      if (!task) {
        task = {frame: w.pinchwellFrames || 0, parts: 0};
        queueMicrotask(() => {
          const t = w.pwWatch.tasks;
          t.shown++;
          if ((w.pinchwellFrames || 0) === task.frame) t.split++;
          t.mostParts = Math.max(t.mostParts, task.parts);
          task = null;
        });
      }
      task.parts++;
    }
    return put.apply(this, args);
  };
  const Context = w.AudioContext;
  w.AudioContext = class extends Context {
    constructor(...args) {
      super(...args);
      w.pwWatch.contexts.push(this);
    }
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (bytes, ...rest) {
    const head = Array.from(new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength)),
                            (b) => b.toString(16).padStart(2, '0')).join('');
    const entry = {bytes: bytes.byteLength, head, length: null, rate: null, failed: false};
    w.pwWatch.decodes.push(entry);
    const p = decode.call(this, bytes, ...rest);
    p.then((b) => { entry.length = b.length; entry.rate = b.sampleRate; },
           () => { entry.failed = true; });
    return p;
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    w.pwWatch.played.push(this.buffer);
    return start.apply(this, args);
  };
}

// The cabinet's page, watched; problems collects page errors (an abort of
// the program among them), said the game's own lines on the console.
export async function openCabinet(browser, url, {page} = {}) {
  page = page || await browser.newPage();
  const problems = [];
  const said = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) {
      problems.push(`console: ${m.text()}`);
    }
    if (m.text().startsWith('pinchwell: ')) said.push(m.text());
  });
  await page.evaluateOnNewDocument(watchPage);
  await page.goto(url, {waitUntil: 'load'});
  return {page, problems, said};
}

// presents: pictures put on the canvas (none for a frame that changed
// nothing); frames: the frames the game ran.
export const watch = (page) => page.evaluate(() => ({
  presents: window.pwWatch.presents,
  tasks: window.pwWatch.tasks,
  frames: window.pinchwellFrames || 0,
  times: window.pwWatch.times,
  audio: window.pwWatch.contexts.map((c) => c.state),
  decodes: window.pwWatch.decodes,
}));

// The canvas as RGB bytes, 640 x 480.
export async function canvas(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array((d.length / 4) * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) {
      rgb[j++] = d[i];
      rgb[j++] = d[i + 1];
      rgb[j++] = d[i + 2];
    }
    let bin = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      bin += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(bin);
  });
  const rgb = Buffer.from(b64, 'base64');
  if (rgb.length !== W * H * 3) throw new Error(`the canvas is not ${W} x ${H}`);
  return rgb;
}

// Pixels where two pictures differ, outside the mask: [x, y, got, want].
export function differences(got, want, mask) {
  const out = [];
  for (let i = 0; i < W * H; i++) {
    if (mask && mask[i]) continue;
    const a = (got[3 * i] << 16) | (got[3 * i + 1] << 8) | got[3 * i + 2];
    const b = (want[3 * i] << 16) | (want[3 * i + 1] << 8) | want[3 * i + 2];
    if (a !== b) out.push([i % W, Math.floor(i / W), a, b]);
  }
  return out;
}

export function describe(bad, limit = 5) {
  const hex = (v) => v.toString(16).padStart(6, '0');
  return bad.slice(0, limit).map(([x, y, a, b]) => `(${x},${y}) ${hex(a)} not ${hex(b)}`).join(', ');
}

// Waits for the first whole frame: the canvas equal to the model outside its
// mask. The last canvas and its differences. (The page shows black as it
// opens and the loading text next: the first frame is its third picture.)
export async function firstFrame(page, model, ms = 20000) {
  const end = Date.now() + ms;
  while ((await watch(page)).presents < 3 && Date.now() < end) await sleep(50);
  for (;;) {
    const shot = await canvas(page);
    const bad = differences(shot, model.rgb, model.mask);
    if (bad.length === 0 || Date.now() > end) return {shot, bad};
    await sleep(100);
  }
}

// ---- the window tests' model ----------------------------------------------

async function pixels(...args) {
  const {stdout} = await run(PYTHON, [path.join(here, 'pixels.py'), ...args],
                             {maxBuffer: 1 << 20, timeout: 120000});
  return stdout;
}

// The cabinet as a Data/ folder's pictures make it, and the mask of what a
// frame's model cannot know.
export async function model(data) {
  const d = tempDir('model');
  await pixels('model', '--data', data, '--out', path.join(d, 'cabinet'));
  const rgb = fs.readFileSync(path.join(d, 'cabinet.rgb'));
  const mask = fs.readFileSync(path.join(d, 'cabinet.mask'));
  removeDir(d);
  return {rgb, mask};
}

// The desktop build's first frame, from its window under its own Xvfb.
export async function desktopFrame(game, data) {
  const d = tempDir('desktop');
  await pixels('desktop', '--game', game, '--data', data, '--out', path.join(d, 'shot.rgb'));
  const rgb = fs.readFileSync(path.join(d, 'shot.rgb'));
  removeDir(d);
  return rgb;
}

// Where the crane is in a picture of the canvas, searched in lo..hi.
export async function crane(shot, data, lo, hi) {
  const d = tempDir('crane');
  fs.writeFileSync(path.join(d, 'shot.rgb'), shot);
  const out = await pixels('locate', '--data', data, '--shot', path.join(d, 'shot.rgb'),
                           '--lo', String(lo), '--hi', String(hi));
  removeDir(d);
  return JSON.parse(out);
}

// ---- real key presses -----------------------------------------------------

// A private X server on a display it picks itself.
export async function xvfb() {
  const server = startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp',
                                '-noreset'], {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  const m = await lineMatching(server.stdio[3], /(\d+)\n/, 'Xvfb');
  const display = `:${m[1]}`;
  const env = {...process.env, DISPLAY: display};
  const clients = [];
  return {
    display,
    x: (args) => run('xdotool', args, {env, timeout: 10000}),
    // another X client on this display, ended with it
    client: (command, args) => clients.push(startProcess(command, args, {env, stdio: 'ignore'})),
    close: () => {
      clients.forEach(stopProcess);
      stopProcess(server);
    },
  };
}
