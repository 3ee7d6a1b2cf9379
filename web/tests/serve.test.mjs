// web/serve.mjs answers as a static host is told to answer by the files the build writes for it:
// a small site of its own for what it refuses and how it caches, the built page for the headers
// the build wrote beside it.
//
//     node web/tests/serve.test.mjs BUILD_FOLDER      (the one holding site/ and headers/)
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  unlinkSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { syncBuiltinESMExports } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gunzipSync } from 'node:zlib';
import { Security, headersFile } from '../headers.mjs';
import { serve } from '../serve.mjs';

const [build] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'vazode-serve-'));
const fixture = join(scratch, 'site');
const outside = join(scratch, 'outside');

function ask(server, method, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const asked = request(
      { host: '127.0.0.1', port: server.address().port, method, path, headers },
      (answer) => {
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('end', () =>
          resolve({
            status: answer.statusCode,
            headers: answer.headers,
            body: Buffer.concat(chunks),
          }),
        );
      },
    );
    asked.on('error', reject);
    asked.end();
  });
}

// Makes a file vanish after the server has found it and before it opens it.
function vanishOnOpen(file) {
  const real = fsp.open;
  fsp.open = async (...how) => {
    fsp.open = real;
    syncBuiltinESMExports();
    unlinkSync(file);
    return real(...how);
  };
  syncBuiltinESMExports();
}

const servers = {};
before(async () => {
  mkdirSync(join(fixture, 'sub'), { recursive: true });
  mkdirSync(join(fixture, '.hidden'));
  mkdirSync(join(fixture, 'folder.js'));
  mkdirSync(outside);
  for (const [name, text] of Object.entries({
    'index.html': '<!doctype html><title>top</title>\n',
    'sub/index.html': '<!doctype html><title>sub</title>\n',
    'app.js': 'export const app = 1;\n'.repeat(40),
    'sw.js': 'self.x = 1;\n',
    'core.0123abcd9f.js': 'export {};\n',
    'changing.js': 'export const before = 1;\n',
    'gone.js': 'export {};\n',
    'notes.txt': 'text\n',
    '.secret.js': 'secret\n',
    '.hidden/x.js': 'secret\n',
  }))
    writeFileSync(join(fixture, name), text);
  writeFileSync(join(outside, 'secret.js'), 'secret\n');
  symlinkSync(join(outside, 'secret.js'), join(fixture, 'out.js'));
  symlinkSync('.secret.js', join(fixture, 'to-dot.js'));
  symlinkSync('missing.js', join(fixture, 'dangling.js'));
  symlinkSync('app.js', join(fixture, 'alias.js'));
  servers.slash = await serve(`${fixture}/`, 0);
  // "." is taken as it is when the server starts, not where the process stands later.
  const from = process.cwd();
  process.chdir(fixture);
  servers.dot = await serve('.', 0);
  process.chdir(from);
  servers.built = await serve(join(build, 'site'), 0);
});

after(async () => {
  await Promise.all(Object.values(servers).map((server) => new Promise((r) => server.close(r))));
  rmSync(scratch, { recursive: true, force: true });
});

const file = (name) => readFileSync(join(fixture, name));

describe('serve.mjs', () => {
  // `conditional` asks once without conditions first and passes what it got.
  const cases = [
    {
      name: 'the top folder, through a trailing slash',
      path: '/',
      status: 200,
      body: file('index.html'),
      headers: {
        'cache-control': 'no-cache',
        'content-type': 'text/html; charset=utf-8',
        vary: 'Accept-Encoding',
      },
    },
    {
      name: 'the top folder, through "."',
      at: 'dot',
      path: '/index.html',
      status: 200,
      body: file('index.html'),
      headers: { 'cache-control': 'no-cache' },
    },
    {
      name: 'a folder of the site',
      at: 'dot',
      path: '/sub/',
      status: 200,
      body: file('sub/index.html'),
    },
    {
      name: 'the service worker is always asked again',
      path: '/sw.js',
      status: 200,
      headers: { 'cache-control': 'no-cache' },
    },
    {
      name: 'an unhashed name is asked again',
      path: '/app.js',
      status: 200,
      headers: { 'cache-control': 'no-cache' },
    },
    {
      name: 'a hashed name is kept',
      path: '/core.0123abcd9f.js',
      status: 200,
      headers: { 'cache-control': 'public, max-age=31536000, immutable' },
    },
    { name: 'a symlink inside the site', path: '/alias.js', status: 200, body: file('app.js') },
    {
      name: 'gzip when it is accepted',
      path: '/app.js',
      ask: { 'accept-encoding': 'br, gzip;q=0.8' },
      status: 200,
      gzip: file('app.js'),
      headers: { 'content-encoding': 'gzip', vary: 'Accept-Encoding' },
    },
    {
      name: 'gzip through "*"',
      path: '/app.js',
      ask: { 'accept-encoding': 'br, *' },
      status: 200,
      gzip: file('app.js'),
    },
    {
      name: 'no gzip at q=0',
      path: '/app.js',
      ask: { 'accept-encoding': 'gzip;q=0, br' },
      status: 200,
      body: file('app.js'),
      headers: { 'content-encoding': undefined, vary: 'Accept-Encoding' },
    },
    {
      name: 'no gzip when identity is preferred',
      path: '/app.js',
      ask: { 'accept-encoding': 'gzip;q=0.5, identity' },
      status: 200,
      body: file('app.js'),
    },
    {
      name: 'HEAD has the length and no body',
      method: 'HEAD',
      path: '/app.js',
      status: 200,
      body: Buffer.alloc(0),
      headers: { 'content-length': String(file('app.js').length) },
    },
    {
      name: 'an unchanged file is not sent again',
      path: '/app.js',
      status: 304,
      body: Buffer.alloc(0),
      conditional: (first) => ({ 'if-none-match': first.headers.etag }),
      headers: { 'cache-control': 'no-cache', vary: 'Accept-Encoding' },
    },
    {
      name: 'a weak tag matches, in a list',
      path: '/app.js',
      status: 304,
      conditional: (first) => ({ 'if-none-match': `"other", W/${first.headers.etag}` }),
    },
    {
      name: 'the gzip tag does not stand for the plain bytes',
      path: '/app.js',
      status: 200,
      body: file('app.js'),
      conditional: (first) => ({ 'if-none-match': first.headers.etag }),
      first: { 'accept-encoding': 'gzip' },
    },
    {
      name: 'a tag of bytes since changed',
      path: '/changing.js',
      status: 200,
      conditional: (first) => {
        writeFileSync(join(fixture, 'changing.js'), 'export const after = 2;\n');
        return { 'if-none-match': first.headers.etag };
      },
      body: Buffer.from('export const after = 2;\n'),
    },
    {
      name: 'unmodified since',
      path: '/sw.js',
      status: 304,
      conditional: (first) => ({ 'if-modified-since': first.headers['last-modified'] }),
    },
    ...['POST', 'PUT', 'DELETE', 'OPTIONS'].map((method) => ({
      name: `${method} is not allowed`,
      method,
      path: '/app.js',
      status: 405,
      headers: { allow: 'GET, HEAD' },
    })),
    {
      name: 'nor anywhere else',
      method: 'POST',
      path: '/missing.js',
      status: 405,
      headers: { allow: 'GET, HEAD' },
    },
    {
      name: 'a file that vanishes once found',
      path: '/gone.js',
      status: 404,
      setup: () => vanishOnOpen(join(fixture, 'gone.js')),
    },
    { name: 'the server still answers after it', path: '/', status: 200 },
    { name: 'a symlink out of the site', path: '/out.js', status: 404 },
    { name: 'a symlink to a dot-file', path: '/to-dot.js', status: 404 },
    { name: 'a dangling symlink', path: '/dangling.js', status: 404 },
    { name: 'a dot-file', path: '/.secret.js', status: 404 },
    { name: 'a dot-folder', path: '/.hidden/x.js', status: 404 },
    { name: 'a way out through ..', path: '/%2e%2e/outside/secret.js', status: 404 },
    {
      name: 'a way out through an escaped slash',
      path: '/sub%2f..%2f..%2foutside%2fsecret.js',
      status: 404,
    },
    { name: 'a folder named as a file', path: '/folder.js', status: 404 },
    { name: 'a kind of file the page has none of', path: '/notes.txt', status: 404 },
    { name: 'a broken escape', path: '/%e0%a4%a.js', status: 404 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const server = servers[c.at ?? 'slash'];
      c.setup?.();
      let asked = c.ask ?? {};
      if (c.conditional)
        asked = { ...asked, ...c.conditional(await ask(server, 'GET', c.path, c.first)) };
      const answer = await ask(server, c.method ?? 'GET', c.path, asked);
      assert.equal(answer.status, c.status);
      for (const [name, value] of Object.entries(Security))
        assert.equal(answer.headers[name.toLowerCase()], value, name);
      for (const [name, value] of Object.entries(c.headers ?? {}))
        assert.equal(answer.headers[name], value, name);
      if (c.status === 200 || c.status === 304) {
        assert.match(answer.headers.etag, /^"[^"]+"$/);
        assert.ok(Date.parse(answer.headers['last-modified']) > 0, 'Last-Modified');
      }
      if (c.body) assert.deepEqual(answer.body, c.body);
      if (c.gzip) assert.deepEqual(gunzipSync(answer.body), c.gzip);
      if (c.status === 404) assert.doesNotMatch(answer.body.toString(), /secret/);
    });
  }
});

// A connection of its own, asking for PATH: what came back once the headers have, or once the
// server has taken the request when it answers nothing.
function askRaw(server, path) {
  return new Promise((resolve, reject) => {
    const socket = connect(server.address().port, '127.0.0.1');
    let received = Buffer.alloc(0);
    const done = () => resolve({ socket, received });
    server.once('request', () => {
      if (server.answering === 'never') setImmediate(done);
    });
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      const ends = received.indexOf('\r\n\r\n');
      const length = Number(/content-length: (\d+)/i.exec(received.toString('latin1'))?.[1]);
      if (ends >= 0 && (server.answering === 'headers' || received.length >= ends + 4 + length))
        done();
    });
    socket.on('error', reject);
    socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
  });
}

describe('serve.mjs as a bad connection, counting what it sends', () => {
  const cases = [
    { answering: 'fully', sends: 'all', body: file('app.js') },
    { answering: 'headers', sends: 'the headers', body: Buffer.alloc(0) },
    { answering: 'never', sends: 'nothing', body: null },
  ];
  for (const c of cases) {
    test(`answering ${c.answering}, it sends ${c.sends} and counts it`, async () => {
      const server = await serve(fixture, 0);
      try {
        server.answering = c.answering;
        const { socket, received } = await askRaw(server, '/app.js');
        // The counting is of the bytes as they went, closed connections among them.
        assert.equal(server.bytesSent(), received.length);
        socket.destroy();
        await new Promise((r) => socket.on('close', r));
        await new Promise((r) => setImmediate(r));
        assert.equal(server.bytesSent(), received.length);
        if (c.body === null) {
          assert.equal(received.length, 0);
        } else {
          const ends = received.indexOf('\r\n\r\n') + 4;
          assert.match(received.subarray(0, ends).toString('latin1'), /^HTTP\/1\.1 200 /);
          assert.match(
            received.toString('latin1'),
            new RegExp(`content-length: ${file('app.js').length}`, 'i'),
          );
          assert.deepEqual(received.subarray(ends), c.body);
        }
      } finally {
        server.closeAllConnections();
        await new Promise((r) => server.close(r));
      }
    });
  }
});

// The headers a Netlify or Cloudflare Pages host applies to a path: every rule that names it, a
// header named twice joined as those hosts join it.
function fromHeadersFile(text, path) {
  const applied = {};
  let applies = false;
  for (const line of text.split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    if (!line.startsWith(' ')) {
      applies = line === '/*' || line === path;
      continue;
    }
    const [, name, value] = line.match(/^\s+([^:]+):\s*(.*)$/);
    if (applies) applied[name] = applied[name] ? `${applied[name]}, ${value}` : value;
  }
  return applied;
}

// The add_header lines of the location nginx picks for a path: its regex locations in order,
// then "/".
function fromNginx(text, path) {
  const locations = [...text.matchAll(/^location (?:~ "(.*)"|\/) \{\n([\s\S]*?)^\}/gm)];
  const picked =
    locations.find(([, regex]) => regex && new RegExp(regex).test(path)) ??
    locations.find(([, regex]) => !regex);
  const applied = {};
  for (const [, name, value] of picked[2].matchAll(/^ {4}add_header (\S+) "(.*)" always;$/gm))
    applied[name] = value;
  return {
    applied,
    refused: picked[2].includes('return 404;'),
    allow: picked[2].match(/add_header Allow "(.*)"/)?.[1],
  };
}

describe('the headers written for static hosts', () => {
  const written = readFileSync(join(build, 'headers', '_headers'), 'utf8');
  const nginx = readFileSync(join(build, 'headers', 'nginx.conf'), 'utf8');
  const listed = (text) => text.split('\n').filter((line) => line.startsWith('/') && line !== '/*');

  test('name every file of the built site, and send what serve.mjs sends for it', async () => {
    const files = (await fsp.readdir(join(build, 'site'))).filter((name) => !name.startsWith('.'));
    assert.deepEqual(listed(written).sort(), ['/', ...files.map((name) => `/${name}`)].sort());
    for (const path of listed(written)) {
      const answer = await ask(servers.built, 'GET', path, { 'accept-encoding': 'gzip' });
      assert.equal(answer.status, 200, path);
      for (const [host, applied] of [
        ['_headers', fromHeadersFile(written, path)],
        ['nginx', fromNginx(nginx, path).applied],
      ]) {
        assert.deepEqual(
          Object.keys(applied).sort(),
          [...Object.keys(Security), 'Cache-Control'].sort(),
          `${host} ${path}`,
        );
        for (const [name, value] of Object.entries(applied)) {
          assert.equal(answer.headers[name.toLowerCase()], value, `${host} ${path} ${name}`);
        }
      }
    }
    assert.match(nginx, /^gzip_vary on;$/m);
  });

  test('cache a hashed name as serve.mjs does, refuse dot-files and other methods alike', async () => {
    const own = headersFile(fixture);
    for (const path of ['/', '/sw.js', '/app.js', '/core.0123abcd9f.js']) {
      const served = (await ask(servers.slash, 'GET', path)).headers['cache-control'];
      assert.equal(fromHeadersFile(own, path)['Cache-Control'], served, `_headers ${path}`);
      assert.equal(fromNginx(nginx, path).applied['Cache-Control'], served, `nginx ${path}`);
    }
    assert.equal(
      listed(own).some((path) => path.includes('secret') || path.includes('hidden')),
      false,
    );
    for (const path of ['/.secret.js', '/.hidden/x.js'])
      assert.ok(fromNginx(nginx, path).refused, path);
    const refused = await ask(servers.slash, 'PUT', '/app.js');
    for (const path of ['/app.js', '/core.0123abcd9f.js'])
      assert.equal(fromNginx(nginx, path).allow, refused.headers.allow);
  });
});
