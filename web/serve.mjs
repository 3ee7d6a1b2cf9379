// Serves the built page on the loopback address only, as any static host would, with the page's
// Content-Security-Policy also sent as a header (frame-ancestors can only be sent so).
//
//     node web/serve.mjs SITE_FOLDER [PORT]      (PORT 0 takes a free one; the port is printed)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

export const Policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "img-src 'self'; connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; " +
  "form-action 'none'; frame-ancestors 'none'";
const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.json': 'application/json', '.svg': 'image/svg+xml',
};

// The file a request names inside the site, or null for anything outside it.
function fileOf(site, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(site, path));
  return file.startsWith(site + sep) ? file : null;
}

// Each file is compressed once for as long as it stays as it is.
const compressed = new Map();
async function gzipped(file, body) {
  const { mtimeMs, size } = await stat(file);
  const key = `${file}\0${mtimeMs}\0${size}`;
  if (!compressed.has(key)) compressed.set(key, gzipSync(body, { level: 9 }));
  return compressed.get(key);
}

export function serve(site, port = 0) {
  const root = normalize(site);
  const server = createServer(async (request, response) => {
    const file = request.method === 'GET' || request.method === 'HEAD' ? fileOf(root, request.url) : null;
    let body;
    try {
      body = file && Types[extname(file)] ? await readFile(file) : null;
    } catch {
      body = null;
    }
    const headers = { 'Content-Security-Policy': Policy, 'X-Content-Type-Options': 'nosniff',
      'Cache-Control': 'no-cache', 'Referrer-Policy': 'no-referrer' };
    if (!body) {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('Not found\n');
      return;
    }
    headers['Content-Type'] = Types[extname(file)];
    if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      body = await gzipped(file, body);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [site, port = process.env.PORT ?? '8080'] = process.argv.slice(2);
  const server = await serve(site, Number(port));
  console.log(`Velmora Vazode is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends it)`);
  process.on('SIGINT', () => server.close(() => process.exit(0)));
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}
