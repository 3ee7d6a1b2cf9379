// The headers the page is served with: one list, sent by web/serve.mjs and written by the build
// for static hosts (a Netlify or Cloudflare Pages `_headers` file, an nginx snippet), so that a
// host serves the page as the tests do.
//
//     node web/headers.mjs SITE_FOLDER OUT_FOLDER     (writes OUT_FOLDER/_headers and nginx.conf)
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, extname, join, posix } from 'node:path';

export const Policy =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "img-src 'self'; connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; " +
  "form-action 'none'; frame-ancestors 'none'";

// On every answer, found or not.
export const Security = {
  'Content-Security-Policy': Policy,
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Resource-Policy': 'same-origin',
  // Only features Chromium knows: an unknown one is a console error on every page load.
  'Permissions-Policy': 'camera=(), microphone=(), geolocation=(), payment=(), usb=()',
};

export const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

export const Revalidate = 'no-cache';
export const Immutable = 'public, max-age=31536000, immutable';
// A name that changes whenever its bytes do ("core.3f9a61c2.js") may be kept for good; every
// other name, index.html and sw.js above all, is asked again each time. The build hashes every name
// but those of index.html, manifest.webmanifest and sw.js (web/build-site.mjs).
const Hashed = /\.[0-9a-f]{8,}\.[A-Za-z0-9]+$/;

// The Cache-Control of a path inside the site ("/" names its index.html).
export function cacheOf(path) {
  return Hashed.test(basename(path)) ? Immutable : Revalidate;
}

// The site's files as request paths, with "/" for the top index.html.
function pathsOf(site, under = '/') {
  const paths = [];
  for (const entry of readdirSync(join(site, under), { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;
    const path = posix.join(under, entry.name);
    if (entry.isDirectory()) paths.push(...pathsOf(site, `${path}/`));
    else if (entry.isFile() && Types[extname(entry.name)]) paths.push(path);
  }
  return paths.sort();
}

// Netlify and Cloudflare Pages join the values of every rule a path matches, so the cache rule is
// one per file, never a second Cache-Control under "/*".
export function headersFile(site) {
  const lines = [
    '# Written by the build from web/headers.mjs: the headers web/serve.mjs sends.',
    '/*',
  ];
  for (const [name, value] of Object.entries(Security)) lines.push(`  ${name}: ${value}`);
  for (const path of ['/', ...pathsOf(site)])
    lines.push('', path, `  Cache-Control: ${cacheOf(path)}`);
  return `${lines.join('\n')}\n`;
}

// nginx drops a level's add_header lines once a deeper level has its own, so each location
// carries them all.
export function nginxConf() {
  const all = (cache) => [
    // Only GET and HEAD, as serve.mjs answers; the 405 carries Allow alone.
    '    if ($request_method !~ ^(GET|HEAD)$ ) {',
    '        add_header Allow "GET, HEAD" always;',
    '        return 405;',
    '    }',
    ...[...Object.entries(Security), ['Cache-Control', cache]].map(
      ([name, value]) => `    add_header ${name} "${value}" always;`,
    ),
  ];
  const types = Object.entries(Types).map(([ext, type]) => [ext.slice(1), type.split(';')[0]]);
  return [
    '# Written by the build from web/headers.mjs: the headers web/serve.mjs sends. Include it in the',
    '# server block whose root is the site folder.',
    'gzip on;',
    'gzip_vary on;',
    // text/html is always compressed; nginx warns when it is named.
    `gzip_types ${[...new Set(types.map(([, type]) => type))].filter((type) => type !== 'text/html').join(' ')};`,
    "# Only the page's own kinds of file, as serve.mjs serves.",
    'types {',
    ...types.map(([ext, type]) => `    ${type} ${ext};`),
    '}',
    'charset utf-8;',
    'charset_types text/html text/css text/javascript;',
    'etag on;',
    'location ~ "(^|/)\\." {',
    '    return 404;',
    '}',
    `location ~ "${Hashed.source}" {`,
    ...all(Immutable),
    '}',
    'location / {',
    ...all(Revalidate),
    '}',
    '',
  ].join('\n');
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [site, out] = process.argv.slice(2);
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, '_headers'), headersFile(site));
  writeFileSync(join(out, 'nginx.conf'), nginxConf());
}
