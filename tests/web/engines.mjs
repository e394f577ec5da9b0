// The three browser engines the cabinet is tested in, each from Debian's
// packages, behind one small set of calls:
// - Chromium through puppeteer-core over the DevTools protocol (harness.mjs);
// - Firefox ESR through puppeteer-core over WebDriver BiDi, with the
//   preferences a machine without a sound device needs (its mock audio
//   context) and, when asked, those of a touch screen (a coarse pointer,
//   touch points, touch events);
// - WebKitGTK (Safari's engine) through WebKitWebDriver, which speaks
//   classic WebDriver only: its MiniBrowser in a private Xvfb, driven by
//   the few commands below. It gives no console and runs no script before
//   the page's own, so the page is served with the watcher put in at the
//   top of its head, and the watcher collects the page's errors and the
//   game's lines itself; they are read back from the page.
//
// A page of any engine answers evaluate(fn, ...args), goto, reload,
// keyboard.down/up/press (puppeteer's key names), click(selector) and
// close; what only one engine can do is asked of it through `engine`.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

import * as h from './harness.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];
export const NAMES = {chromium: 'Chromium', firefox: 'Firefox ESR', webkit: 'WebKitGTK'};
const FIREFOX = process.env.PW_FIREFOX || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.PW_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MINIBROWSER = process.env.PW_MINIBROWSER ||
                    '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// What the engine needs that this machine lacks (its program), or null.
export function missing(engine) {
  const program = {chromium: h.CHROMIUM, firefox: FIREFOX, webkit: WEBKIT_DRIVER}[engine];
  if (!program) return `no engine called ${engine}`;
  if (!fs.existsSync(program)) return `${program} is not installed`;
  if (engine === 'webkit' && !fs.existsSync(MINIBROWSER)) return `${MINIBROWSER} is not installed`;
  return null;
}

// Firefox on a machine with no sound device and no screen: WebAudio runs
// on its mock audio backend; sound waits for a gesture as on a phone
// (Firefox's own default lets a page's sound start unasked); nothing is
// fetched but the page's own.
const FIREFOX_PREFS = {
  'media.cubeb.force_mock_context': true,
  'media.autoplay.default': 1,
  'media.autoplay.block-webaudio': true,
  'browser.shell.checkDefaultBrowser': false,
  'app.update.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
};
// ... and a touch screen: its pointer a finger, five touch points, touch
// events on.
const FIREFOX_TOUCH = {
  'dom.w3c_touch_events.enabled': 1,
  'ui.primaryPointerCapabilities': 1,
  'ui.allPointerCapabilities': 1,
  'dom.maxtouchpoints.testing.value': 5,
};

// A browser of the engine: {engine, newPage(), close()}. touch: a touch
// screen (Firefox's preferences; Chromium's is set per page through
// device.mjs; WebKitGTK's driver has none). strict: sound only after a
// gesture (Chromium's own default for a page nobody has used yet lets it
// start; Firefox and WebKitGTK wait anyway).
export async function launch(engine, {touch = false, strict = false} = {}) {
  if (engine === 'chromium') {
    const c = await h.launch({args: strict ? ['--autoplay-policy=document-user-activation-required'] : []});
    return {engine, browser: c.browser, newPage: () => c.browser.newPage(), close: () => c.close()};
  }
  if (engine === 'firefox') {
    const profile = h.tempDir('firefox');
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX, headless: true, userDataDir: profile,
      defaultViewport: {width: 1000, height: 900},
      extraPrefsFirefox: {...FIREFOX_PREFS, ...(touch ? FIREFOX_TOUCH : {})},
    });
    return {
      engine, browser, newPage: () => browser.newPage(),
      async close() {
        await browser.close().catch(() => {});
        h.removeDir(profile);
      },
    };
  }
  if (engine === 'webkit') return webkit();
  throw new Error(`no engine called ${engine}`);
}

// ---- WebKitGTK over classic WebDriver -------------------------------------

async function freePort() {
  const s = net.createServer();
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  const {port} = s.address();
  await new Promise((resolve) => s.close(resolve));
  return port;
}

// One WebKitWebDriver in a private Xvfb; each page is a session of its own
// (a MiniBrowser window).
async function webkit() {
  const x = await h.xvfb();
  const port = await freePort();
  const driver = h.startProcess(WEBKIT_DRIVER, [`--port=${port}`, '--host=127.0.0.1'],
                                {env: {...process.env, DISPLAY: x.display}, stdio: 'ignore'});
  const base = `http://127.0.0.1:${port}`;
  await h.until('WebKitWebDriver answering', async () => {
    try {
      return (await fetch(`${base}/status`)).ok;
    } catch {
      return false;
    }
  }, {ms: 20000, every: 100});
  const pages = new Set();
  return {
    engine: 'webkit',
    async newPage() {
      const page = await WebDriverPage.open(base);
      pages.add(page);
      page.closed = () => pages.delete(page);
      return page;
    },
    async close() {
      for (const p of [...pages]) await p.close().catch(() => {});
      h.stopProcess(driver);
      x.close();
    },
  };
}

// The WebDriver keys for puppeteer's key names.
const KEYS = {Escape: '\uE00C', Tab: '\uE004', Enter: '\uE007', Alt: '\uE00A', Shift: '\uE008',
              Control: '\uE009', F2: '\uE032', F5: '\uE035', F11: '\uE03B', ArrowRight: '\uE014',
              ArrowDown: '\uE015'};
const keyOf = (name) => KEYS[name] || name;

class WebDriverPage {
  static async open(base) {
    const r = await call(base, 'POST', '/session', {capabilities: {alwaysMatch: {
      'webkitgtk:browserOptions': {binary: MINIBROWSER, args: ['--automation']},
      timeouts: {script: 60000, pageLoad: 60000},
    }}});
    return new WebDriverPage(base, r.sessionId);
  }

  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.keyboard = {
      down: (k) => this.keys([{type: 'keyDown', value: keyOf(k)}]),
      up: (k) => this.keys([{type: 'keyUp', value: keyOf(k)}]),
      press: (k) => this.keys([{type: 'keyDown', value: keyOf(k)}, {type: 'keyUp', value: keyOf(k)}]),
    };
  }

  send(method, what, body) {
    return call(this.base, method, `/session/${this.id}${what}`, body);
  }

  // WebKitWebDriver now and then answers a sequence of keys with a bare
  // "unknown error" while its window is still being mapped or focused (seen
  // once in a few hundred runs, on the first key after the page came up);
  // nothing of the sequence reaches the page then, so it is sent again
  // until the driver takes it, within a deadline.
  async keys(actions) {
    const body = {actions: [{type: 'key', id: 'keyboard', actions}]};
    let refused = '';
    await h.until('WebKitWebDriver taking the keys', async () => {
      try {
        await this.send('POST', '/actions', body);
        return true;
      } catch (err) {
        if (!/: unknown error/.test(err.message)) throw err;
        refused = err.message;
        return false;
      }
    }, {ms: 10000, every: 50, seen: () => refused});
  }

  goto(url) { return this.send('POST', '/url', {url}); }
  reload() { return this.send('POST', '/refresh', {}); }
  async url() { return this.send('GET', '/url'); }

  // fn run in the page with args (JSON), awaited there; its value (JSON).
  async evaluate(fn, ...args) {
    const script = `var done = arguments[arguments.length - 1];
      var args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      Promise.resolve().then(function () { return (${fn}).apply(null, args); }).then(
        function (v) { done({value: v === undefined ? null : v}); },
        function (e) { done({error: String((e && e.stack) || e)}); });`;
    const r = await this.send('POST', '/execute/async', {script, args});
    if (r && r.error) throw new Error(`in the page: ${r.error}`);
    return r ? r.value : null;
  }

  async click(selector) {
    const e = await this.send('POST', '/element', {using: 'css selector', value: selector});
    await this.send('POST', `/element/${Object.values(e)[0]}/click`, {});
  }

  async close() {
    if (!this.id) return;
    const id = this.id;
    this.id = null;
    this.closed?.();
    await call(this.base, 'DELETE', `/session/${id}`);
  }
}

async function call(base, method, what, body) {
  const r = await fetch(`${base}${what}`, {
    method, headers: {'Content-Type': 'application/json; charset=utf-8'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await r.json().catch(() => ({}));
  if (!r.ok) {
    const v = json.value || {};
    throw new Error(`WebDriver ${method} ${what}: ${v.error || r.status} ${v.message || ''}`);
  }
  return json.value;
}

// ---- the site, served with the watcher in its page ------------------------

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm', '.png': 'image/png', '.mp3': 'audio/mpeg', '.wav': 'audio/wav',
               '.webmanifest': 'application/manifest+json', '.json': 'application/json'};

// Serves dir on 127.0.0.1 as a plain static host does, but with the given
// scripts (functions, run in turn) put first into the head of every page
// it serves: for an engine that runs nothing before the page's own
// scripts. stop() ends the serving (a host gone), close() too.
export async function serveWith(dir, scripts) {
  const head = `<script>${scripts.map((f) => `(${f})();`).join('\n')}</script>`;
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    let body = fs.readFileSync(file);
    if (file.endsWith('.html')) body = Buffer.from(body.toString('utf8').replace('<head>', `<head>\n${head}`));
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                        'Content-Length': body.length, 'Cache-Control': 'no-cache'});
    res.end(body);
  });
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const stop = () => {
    server.close();
    for (const s of sockets) s.destroy();
  };
  return {url: `http://127.0.0.1:${server.address().port}/`, close: stop};
}

// ---- the cabinet's page in any engine -------------------------------------

// Before the page's scripts, in every engine: its errors and the game's own
// lines (the program's stderr, and the page's lines about a demo link),
// kept by the page for whoever reads them back.
export function collectErrors() {
  const w = window;
  w.pwErrors = [];
  w.pwSaid = [];
  w.addEventListener('error', (e) => w.pwErrors.push(`page error: ${e.message}`));
  w.addEventListener('unhandledrejection', (e) =>
    w.pwErrors.push(`page error: ${(e.reason && e.reason.message) || e.reason}`));
  for (const level of ['error', 'warn']) {
    const was = console[level];
    console[level] = function (...args) {
      const text = args.map(String).join(' ');
      if (text.startsWith('pinchwell: ')) w.pwSaid.push(text);
      else if (level === 'error' && !/Failed to load resource/.test(text)) w.pwErrors.push(`console: ${text}`);
      return was.apply(this, args);
    };
  }
}

// Before the page's scripts: each change of what the page shows of its
// sound, seen by the page itself and said on its console (a look from the
// test counts as a gesture in Chromium and Firefox, and would let the
// sound start): the line about sound shown or not, the states of its
// audio contexts, and whether the page has had a gesture.
export function recordSound() {
  const w = window;
  w.pwSound = [];
  let last = '';
  const look = () => {
    const line = document.getElementById('sound');
    const now = {line: !!line && !line.hidden, text: line ? line.textContent : '',
                 audio: w.pwWatch ? w.pwWatch.contexts.map((c) => c.state) : [],
                 active: navigator.userActivation ? navigator.userActivation.hasBeenActive : null};
    const key = JSON.stringify(now);
    if (key !== last) {
      w.pwSound.push(now);
      console.log(`pw-sound ${key}`);
    }
    last = key;
  };
  setInterval(look, 20);
}

const PRELOAD = [h.watchPage, collectErrors, recordSound];

// The site folder served for the engine (with the watcher in its page for
// WebKitGTK).
export const serve = (dir, engine) => serveWith(dir, engine === 'webkit' ? PRELOAD : []);

// The cabinet's page opened in a new page of b (or the one given), watched.
// problems() and said() read back what the page collected, sound() what it
// showed of its sound (without a look into the page where a look would be
// a gesture).
export async function openCabinet(b, url, {page} = {}) {
  page = page || await b.newPage();
  const sound = [];
  if (b.engine !== 'webkit') {
    for (const f of PRELOAD) await page.evaluateOnNewDocument(f);
    page.on('console', (m) => {
      if (m.text().startsWith('pw-sound ')) sound.push(JSON.parse(m.text().slice(9)));
    });
  }
  await page.goto(url, b.engine === 'webkit' ? undefined : {waitUntil: 'load'});
  return {
    page,
    problems: () => page.evaluate(() => window.pwErrors || ['the page collected nothing']),
    said: () => page.evaluate(() => window.pwSaid || []),
    sound: async () => (b.engine === 'webkit' ? page.evaluate(() => window.pwSound) : sound),
  };
}
