// bench/web_host.mjs -- the built site served on 127.0.0.1 as a common static
// host serves it, for the web benchmarks: each file with its type, the
// compressed copy beside it (name.br, else name.gz) to a browser that takes
// that encoding, and where a folder has none, text, scripts and
// WebAssembly compressed with gzip on the fly as such hosts do (level 6).
// Caching as such hosts leave it: the browser asks again each time
// (no-cache), and is told "not modified" for what it holds.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm', '.png': 'image/png', '.webp': 'image/webp', '.mp3': 'audio/mpeg',
               '.wav': 'audio/wav', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
               '.svg': 'image/svg+xml'};
// what such a host compresses itself
const COMPRESSED = new Set(['.html', '.js', '.css', '.wasm', '.webmanifest', '.json', '.svg']);

// {url, close()}; brotli: whether a .br copy is sent to a browser that
// takes br (a host that knows only gzip: false).
export async function serveAsHost(dir, {brotli = true} = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const ext = path.extname(file);
    const stat = fs.statSync(file);
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000).toUTCString();
    const headers = {'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache',
                     'Last-Modified': modified, 'Vary': 'Accept-Encoding'};
    if (req.headers['if-modified-since'] === modified) {
      res.writeHead(304, headers);
      res.end();
      return;
    }
    const takes = req.headers['accept-encoding'] || '';
    let body = null;
    if (brotli && /\bbr\b/.test(takes) && fs.existsSync(`${file}.br`)) {
      body = fs.readFileSync(`${file}.br`);
      headers['Content-Encoding'] = 'br';
    } else if (/\bgzip\b/.test(takes) && fs.existsSync(`${file}.gz`)) {
      body = fs.readFileSync(`${file}.gz`);
      headers['Content-Encoding'] = 'gzip';
    } else if (/\bgzip\b/.test(takes) && COMPRESSED.has(ext)) {
      body = zlib.gzipSync(fs.readFileSync(file), {level: 6});
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = fs.readFileSync(file);
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(body);
  });
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close() {
      server.close();
      for (const s of sockets) s.destroy();
    },
  };
}

// The site's size on disk, in bytes.
export function siteSize(dir) {
  let all = 0;
  for (const e of fs.readdirSync(dir, {withFileTypes: true})) {
    const p = path.join(dir, e.name);
    all += e.isDirectory() ? siteSize(p) : fs.statSync(p).size;
  }
  return all;
}
