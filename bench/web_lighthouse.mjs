// bench/web_lighthouse.mjs -- Lighthouse's mobile audit of the built site in
// Debian's Chromium, measured, not asserted:
//
//   bash tools/dev.sh web && (cd bench/lighthouse && npm ci)
//   flock /tmp/pinchwell-timing.lock node bench/web_lighthouse.mjs [SITE ...]
//   PW_HOST_BROTLI=0 ... (a host that sends gzip only); PW_LIGHTHOUSE_RUNS=N
//
// SITE defaults to build-web/site; several sites are audited one after the
// other (an older build beside a newer). Each is served as a common static
// host serves it (bench/web_host.mjs: compressed copies where the folder
// has them, gzip on the fly otherwise) and audited RUNS times, each in a
// new Chromium profile, with Lighthouse's own mobile settings (a phone's
// screen, its simulated slow 4G and a processor four times slower). It
// prints, for each site, the median of each category's score
// (performance, accessibility, best practices, SEO), the metrics behind
// performance, the largest contentful paint's element, and every audit
// that did not pass in any run.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as chromeLauncher from './lighthouse/node_modules/chrome-launcher/dist/index.js';
import lighthouse from './lighthouse/node_modules/lighthouse/core/index.js';

import {serveAsHost} from './web_host.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sites = process.argv.slice(2).map((s) => path.resolve(s));
if (sites.length === 0) sites.push(path.join(root, 'build-web/site'));
const RUNS = Number(process.env.PW_LIGHTHOUSE_RUNS || 3);
const CHROMIUM = process.env.PW_CHROMIUM || '/usr/bin/chromium';
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const METRICS = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                 'cumulative-layout-shift', 'speed-index'];

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// One audit in a new Chromium profile: the report's object.
async function audit(url) {
  const profile = fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'pinchwell-lighthouse-'));
  const chrome = await chromeLauncher.launch({
    chromePath: CHROMIUM, userDataDir: profile,
    chromeFlags: ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  try {
    const result = await lighthouse(url, {port: chrome.port, output: 'json', logLevel: 'error',
                                          onlyCategories: CATEGORIES});
    return result.lhr;
  } finally {
    await chrome.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

for (const site of sites) {
  const server = await serveAsHost(site, {brotli: process.env.PW_HOST_BROTLI !== '0'});
  try {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await audit(server.url));
    const lhr = runs[0];
    console.log(`${site}: Lighthouse ${lhr.lighthouseVersion}, ${lhr.configSettings.formFactor}, ` +
                `${RUNS} runs in ${lhr.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0] || 'Chromium'}`);
    for (const c of CATEGORIES) {
      const scores = runs.map((r) => r.categories[c].score);
      console.log(`  ${c}: ${median(scores).toFixed(2)} (runs: ${scores.map((s) => s.toFixed(2)).join(', ')})`);
    }
    for (const m of METRICS) {
      const values = runs.map((r) => r.audits[m].numericValue);
      const unit = m === 'cumulative-layout-shift' ? '' : ' ms';
      console.log(`  ${m}: ${median(values).toFixed(m === 'cumulative-layout-shift' ? 3 : 0)}${unit}`);
    }
    const lcp = runs.map((r) => r.audits['largest-contentful-paint-element']?.details?.items?.[0]?.items?.[0]?.node)
      .filter(Boolean).map((n) => `${n.selector} (${n.nodeLabel})`);
    console.log(`  the largest contentful paint: ${[...new Set(lcp)].join('; ') || 'not named'}`);
    // what moved, where anything did
    const shifted = new Set();
    for (const r of runs) {
      for (const item of r.audits['layout-shifts']?.details?.items || []) {
        if (item.node) shifted.add(`${item.node.selector} (${item.score.toFixed(3)})`);
      }
    }
    if (shifted.size) console.log(`  moved: ${[...shifted].join('; ')}`);
    // the first run's longest tasks of the page's thread, as Lighthouse
    // reckons them on the slowed phone
    const tasks = (lhr.audits['long-tasks']?.details?.items || []).slice(0, 5)
      .map((t) => `${(t.url || '').split('/').pop() || 'the page'} ${t.duration.toFixed(0)} ms at ` +
                  `${t.startTime.toFixed(0)} ms`);
    if (tasks.length) console.log(`  the longest tasks: ${tasks.join('; ')}`);
    // every audit of a category that did not pass in some run
    const failing = new Map();
    for (const r of runs) {
      for (const c of CATEGORIES) {
        for (const ref of r.categories[c].auditRefs) {
          const a = r.audits[ref.id];
          if (ref.weight > 0 && a.score !== null && a.score < 0.9) {
            failing.set(ref.id, `${c}: ${ref.id} ${a.score.toFixed(2)}${a.displayValue ? ` (${a.displayValue})` : ''}`);
          }
        }
      }
    }
    for (const line of failing.values()) console.log(`  not passed: ${line}`);
  } finally {
    server.close();
  }
}
