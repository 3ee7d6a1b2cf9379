// Serves the built page on the loopback address only, as any static host would, with the headers of
// web/headers.mjs (the Content-Security-Policy among them: frame-ancestors can only be sent so),
// which the build also writes for static hosts.
//
//     node web/serve.mjs SITE_FOLDER [PORT]      (PORT 0 takes a free one; the port is printed)
//
// For the tests and the benchmark, the server counts the bytes it has sent (bytesSent()), and its
// answering can be set to what a bad connection does: "fully" (as a host would), "never" (the
// request is taken and left without an answer) or "headers" (the headers go and the body never).
import { createServer } from 'node:http';
import { constants } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { extname, join, relative, sep } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Policy, Security, Types, cacheOf } from './headers.mjs';

export { Policy };

// The real path of the file a request names inside the site, or null for anything else: outside
// it (however reached, symlinks included), a dot-file or one under a dot-folder, not a file.
async function fileOf(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const hidden = (inside) => inside.split(/[/\\]/).some((part) => part.startsWith('.'));
  if (path.includes('\0') || hidden(path) || !Types[extname(path)]) return null;
  let file;
  try {
    file = await realpath(join(root, path));
  } catch {
    return null;
  }
  const inside = relative(root, file);
  if (inside === '' || inside.startsWith(`..${sep}`) || inside === '..' || hidden(inside))
    return null;
  return Types[extname(file)] ? file : null;
}

// Its bytes, or null when it is no longer there or no longer a plain file. The path is real, so
// a symlink put in its place since is refused rather than followed.
async function bytesOf(file) {
  let handle;
  try {
    handle = await open(file, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
    const stats = await handle.stat();
    if (!stats.isFile()) return null;
    return {
      body: await handle.readFile(),
      stamp: `${stats.ino}\0${stats.mtimeMs}\0${stats.size}`,
      modified: new Date(Math.floor(stats.mtimeMs / 1000) * 1000),
    };
  } catch {
    return null;
  } finally {
    await handle?.close().catch(() => {});
  }
}

// The q-value the request gives a content coding: its own, else "*"'s, else none. Identity is
// sent whatever this says; it only outranks gzip when the request ranks it higher.
function acceptance(header, coding) {
  const given = new Map();
  for (const part of (header ?? '').split(',')) {
    const [name, ...parameters] = part.split(';').map((s) => s.trim().toLowerCase());
    if (!name) continue;
    const q = parameters.find((p) => p.startsWith('q='));
    const value = q ? Number(q.slice(2)) : 1;
    given.set(name, Number.isFinite(value) ? value : 0);
  }
  return given.get(coding) ?? given.get('*') ?? 0;
}

// Each file is hashed and compressed once for as long as it stays as it is.
const known = new Map();
function representationOf(file, { body, stamp }) {
  let entry = known.get(file);
  if (entry?.stamp !== stamp) {
    entry = {
      stamp,
      tag: createHash('sha256').update(body).digest('base64url').slice(0, 27),
      gzipped: null,
    };
    known.set(file, entry);
  }
  return entry;
}

// If-None-Match compares weakly: a W/ tag matches its strong self.
function matches(header, tag) {
  if (header === undefined) return false;
  return header
    .split(',')
    .map((s) => s.trim().replace(/^W\//, ''))
    .some((t) => t === '*' || t === tag);
}

async function answer(root, request, response, answering) {
  if (answering === 'never') return;
  const headers = { ...Security, 'Cache-Control': 'no-cache' };
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response
      .writeHead(405, { ...headers, Allow: 'GET, HEAD', 'Content-Type': 'text/plain' })
      .end('Method not allowed\n');
    return;
  }
  const file = await fileOf(root, request.url);
  const read = file && (await bytesOf(file));
  if (!read) {
    response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('Not found\n');
    return;
  }
  const kept = representationOf(file, read);
  const encodings = request.headers['accept-encoding'];
  const gzip =
    acceptance(encodings, 'gzip') > 0 &&
    acceptance(encodings, 'gzip') >= acceptance(encodings, 'identity');
  // Each encoding is its own representation, so each has its own tag.
  const etag = `"${kept.tag}${gzip ? '-gzip' : ''}"`;
  Object.assign(headers, {
    'Cache-Control': cacheOf(file),
    Vary: 'Accept-Encoding',
    ETag: etag,
    'Last-Modified': read.modified.toUTCString(),
  });
  // A full answer's headers, whatever the request's conditions, so that what follows is awaited.
  if (answering === 'headers') {
    response
      .writeHead(200, {
        ...headers,
        'Content-Type': Types[extname(file)],
        'Content-Length': read.body.length,
      })
      .flushHeaders();
    return;
  }
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  if (
    request.headers['if-none-match'] !== undefined
      ? matches(request.headers['if-none-match'], etag)
      : since >= read.modified.getTime()
  ) {
    response.writeHead(304, headers).end();
    return;
  }
  headers['Content-Type'] = Types[extname(file)];
  let body = read.body;
  if (gzip) {
    body = kept.gzipped ??= gzipSync(read.body, { level: 9 });
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
}

export async function serve(site, port = 0) {
  // Once, so that "site/" and "." name the same folder and every file is checked against it.
  const root = await realpath(site);
  const server = createServer((request, response) => {
    answer(root, request, response, server.answering).catch(() => {
      if (response.headersSent) response.destroy();
      else
        response
          .writeHead(500, { ...Security, 'Content-Type': 'text/plain' })
          .end('Server error\n');
    });
  });
  server.answering = 'fully';
  // Headers and bodies as they went out on the connections, open ones and closed ones.
  const open = new Set();
  let closedSent = 0;
  server.on('connection', (socket) => {
    open.add(socket);
    socket.on('close', () => {
      open.delete(socket);
      closedSent += socket.bytesWritten;
    });
  });
  server.bytesSent = () => [...open].reduce((sum, socket) => sum + socket.bytesWritten, closedSent);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [site, port = process.env.PORT ?? '8080'] = process.argv.slice(2);
  const server = await serve(site, Number(port));
  console.log(
    `Velmora Vazode is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends it)`,
  );
  process.on('SIGINT', () => server.close(() => process.exit(0)));
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}
