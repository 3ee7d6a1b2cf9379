// The site as it is served, from the page's files gathered in a staging folder: the icons in the
// sizes an installed app needs, rasterised from icon.svg; the page, with the core's description
// inside it; the manifest, with the emulators' state names it opens taken from that description;
// the page's modules bundled by esbuild, one for the page and one for the core's thread;
// every file but the page, its manifest and its worker under a name that carries a hash of its
// bytes; and the service worker, with the list of the page's files and a version that changes
// whenever one of them does.
//
//     node web/build-site.mjs SOURCE_FOLDER STAGED_FOLDER SITE_FOLDER FILE...
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import * as esbuild from 'esbuild-wasm';

const [source, staged, site, ...staticFiles] = process.argv.slice(2);
const IconSizes = [192, 512];

// --- Icons ---------------------------------------------------------------------------------------

// The icon is drawn with a rounded rectangle and straight-edged paths only; anything else in it
// stops the build rather than drawing a wrong icon.
function shapesOf(svg) {
  const [, width, height] = svg.match(/viewBox="0 0 ([\d.]+) ([\d.]+)"/) ?? [];
  if (!width) throw new Error('icon.svg needs a viewBox from 0 0');
  const shapes = [];
  for (const [, tag, attributes] of svg.matchAll(/<(\w+)([^>]*)>/g)) {
    const attribute = (name) => attributes.match(new RegExp(`\\b${name}="([^"]*)"`))?.[1];
    if (tag === 'svg') continue;
    const fill = attribute('fill');
    if (!/^#[0-9a-f]{6}$/i.test(fill ?? ''))
      throw new Error(`icon.svg: a ${tag} without a #rrggbb fill`);
    const colour = [1, 3, 5].map((i) => parseInt(fill.slice(i, i + 2), 16));
    if (tag === 'rect') {
      const [x, y, w, h, rx] = ['x', 'y', 'width', 'height', 'rx'].map((n) =>
        Number(attribute(n) ?? 0),
      );
      shapes.push({
        colour,
        inside: (px, py) => {
          if (px < x || py < y || px > x + w || py > y + h) return false;
          const dx = Math.max(x + rx - px, px - (x + w - rx), 0);
          const dy = Math.max(y + rx - py, py - (y + h - rx), 0);
          return dx * dx + dy * dy <= rx * rx;
        },
      });
    } else if (tag === 'path') {
      shapes.push({ colour, inside: polygonTest(attribute('d')) });
    } else {
      throw new Error(`icon.svg: a ${tag} cannot be drawn here`);
    }
  }
  return { width: Number(width), height: Number(height), shapes };
}

function polygonTest(d) {
  const polygons = [];
  let points = [];
  let x = 0;
  let y = 0;
  for (const [, command, numbers] of d.matchAll(/([MmLlHhVvZz])([^MmLlHhVvZz]*)/g)) {
    const n = (numbers.match(/-?[\d.]+/g) ?? []).map(Number);
    const relative = command === command.toLowerCase();
    switch (command.toUpperCase()) {
      case 'M':
      case 'L':
        for (let i = 0; i < n.length; i += 2) {
          if (command.toUpperCase() === 'M' && i === 0 && points.length) {
            polygons.push(points);
            points = [];
          }
          x = relative ? x + n[i] : n[i];
          y = relative ? y + n[i + 1] : n[i + 1];
          points.push([x, y]);
        }
        break;
      case 'H':
        for (const v of n) {
          x = relative ? x + v : v;
          points.push([x, y]);
        }
        break;
      case 'V':
        for (const v of n) {
          y = relative ? y + v : v;
          points.push([x, y]);
        }
        break;
      case 'Z':
        if (points.length) {
          [x, y] = points[0];
          polygons.push(points);
          points = [];
        }
        break;
    }
  }
  if (points.length) polygons.push(points);
  // Non-zero winding, as SVG fills by default.
  return (px, py) => {
    let winding = 0;
    for (const polygon of polygons) {
      for (let i = 0; i < polygon.length; ++i) {
        const [x1, y1] = polygon[i];
        const [x2, y2] = polygon[(i + 1) % polygon.length];
        const side = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
        if (y1 <= py && y2 > py && side > 0) ++winding;
        else if (y1 > py && y2 <= py && side < 0) --winding;
      }
    }
    return winding !== 0;
  };
}

// Each pixel is the mean of 4x4 samples, so the edges are smoothed as a browser would draw them.
function rasterise({ width, height, shapes }, size) {
  const Samples = 4;
  const pixels = Buffer.alloc(size * size * 4);
  for (let row = 0; row < size; ++row) {
    for (let column = 0; column < size; ++column) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < Samples; ++sy) {
        for (let sx = 0; sx < Samples; ++sx) {
          const px = ((column + (sx + 0.5) / Samples) * width) / size;
          const py = ((row + (sy + 0.5) / Samples) * height) / size;
          let colour = null;
          for (const shape of shapes) if (shape.inside(px, py)) colour = shape.colour;
          if (colour) {
            sum[0] += colour[0];
            sum[1] += colour[1];
            sum[2] += colour[2];
            ++sum[3];
          }
        }
      }
      const at = (row * size + column) * 4;
      const covered = sum[3];
      if (covered) for (let c = 0; c < 3; ++c) pixels[at + c] = Math.round(sum[c] / covered);
      pixels[at + 3] = Math.round((covered * 255) / (Samples * Samples));
    }
  }
  return pixels;
}

function png(size, pixels) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let row = 0; row < size; ++row)
    pixels.copy(rows, row * (size * 4 + 1) + 1, row * size * 4, (row + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const icon = shapesOf(readFileSync(join(source, 'icon.svg'), 'utf8'));
const iconFiles = IconSizes.map((size) => `icon-${size}.png`);
IconSizes.forEach((size, at) =>
  writeFileSync(join(staged, iconFiles[at]), png(size, rasterise(icon, size))),
);

// --- Manifest ------------------------------------------------------------------------------------

// The same rows the desktop's file associations are written from, as the core describes them: a
// MIME type and the emulator's names for its states, a kind, in the kinds' order. The picker and
// the file input offer the same names from the description, which the page reads first.
const description = JSON.parse(readFileSync(join(staged, 'description.json'), 'utf8'));
const { fileTypes } = description;
if (fileTypes?.length !== description.kinds.length) {
  throw new Error(
    `description.json: ${fileTypes?.length} file types for ${description.kinds.length} kinds`,
  );
}
const manifest = JSON.parse(readFileSync(join(source, 'manifest.webmanifest'), 'utf8'));
manifest.file_handlers = [
  {
    action: './',
    accept: Object.fromEntries(fileTypes.map((k) => [k.mimeType, k.extensions])),
  },
];
writeFileSync(join(staged, 'manifest.webmanifest'), `${JSON.stringify(manifest, null, 2)}\n`);

// --- The page ------------------------------------------------------------------------------------

// The description is in the page itself: the controls are built from it before the first paint,
// so nothing moves once the page shows, and no request waits for it. As a data block, no script.
const DescriptionBlock = '<script type="application/json" id="description"></script>';
const page = readFileSync(join(staged, 'index.html'), 'utf8');
if (!page.includes(DescriptionBlock))
  throw new Error(`index.html: no ${DescriptionBlock} to fill in`);
const inline = JSON.stringify(description).replace(/</g, '\\u003c');
const written = new Map([
  [
    'index.html',
    Buffer.from(
      page.replace(DescriptionBlock, () => DescriptionBlock.replace('></', `>${inline}</`)),
    ),
  ],
]);

// --- One module for each thread -----------------------------------------------------------------

// Each module is one request, and the modules one imports are found only once it has arrived: the
// page's modules become one file, and the worker's with the core's glue another. The core's module
// stays an entry of its own, as index.html loads it on its own, with what it shares with the page
// in one file both import.
const Entries = ['app.js', 'core.js', 'core-worker.js'];
const SharedChunk = 'shared.js';
const bundle = await esbuild.build({
  entryPoints: Entries.map((name) => join(staged, name)),
  outdir: staged,
  bundle: true,
  splitting: true,
  format: 'esm',
  target: 'es2022',
  chunkNames: SharedChunk.slice(0, -'.js'.length),
  metafile: true,
  write: false,
  logLevel: 'silent',
});
const bundled = new Set(Object.keys(bundle.metafile.inputs).map((path) => basename(path)));
const modules = bundle.outputFiles.map((output) => basename(output.path));
for (const output of bundle.outputFiles)
  written.set(basename(output.path), Buffer.from(output.contents));
if (modules.length !== Entries.length + 1 || !modules.includes(SharedChunk)) {
  throw new Error(
    `the page's modules bundle into ${modules.join(', ')}, not ${Entries.join(', ')} and ${SharedChunk}`,
  );
}
const pageFiles = [...staticFiles.filter((name) => !bundled.has(name)), ...modules];

// --- Names that carry their content --------------------------------------------------------------

// Kept for good by a host and the browser (long caching, and the browser's compiled WebAssembly),
// a file's name changes whenever its bytes do. The page, its manifest and its worker keep their
// names: they are what is asked again each time. A file names another as a quoted name
// ("style.css", './dom.js'), rewritten to the hashed name before its own hash is taken, so a file
// is hashed once every file it names is.
const Stable = new Set(['index.html', 'manifest.webmanifest']);
const Text = new Set(['.html', '.js', '.css', '.json', '.webmanifest', '.svg']);
const quoted = (name) =>
  new RegExp(`(["'])(\\./)?${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\1`, 'g');

function withHashedNames(names) {
  const bytes = new Map(
    names.map((name) => [name, written.get(name) ?? readFileSync(join(staged, name))]),
  );
  const servedAs = new Map();
  const textOf = (name) => (Text.has(extname(name)) ? bytes.get(name).toString('utf8') : '');
  let left = [...names];
  while (left.length > 0) {
    const waits = (name) =>
      left.some(
        (other) => other !== name && !Stable.has(other) && quoted(other).test(textOf(name)),
      );
    const ready = left.filter((name) => !waits(name));
    if (ready.length === 0)
      throw new Error(`the page's files name each other in a circle: ${left.join(', ')}`);
    for (const name of ready) {
      if (Text.has(extname(name))) {
        let text = textOf(name);
        for (const [from, to] of servedAs) text = text.replace(quoted(from), `$1$2${to}$1`);
        bytes.set(name, Buffer.from(text));
      }
      const hash = createHash('sha256').update(bytes.get(name)).digest('hex').slice(0, 10);
      const extension = extname(name);
      servedAs.set(
        name,
        Stable.has(name) ? name : `${name.slice(0, -extension.length)}.${hash}${extension}`,
      );
    }
    left = left.filter((name) => !ready.includes(name));
  }
  return [...servedAs].map(([name, served]) => ({ served, bytes: bytes.get(name) }));
}

// The site holds this build's files alone: a file of an earlier build would be served and kept.
rmSync(site, { recursive: true, force: true });
mkdirSync(site, { recursive: true });
const served = withHashedNames([...pageFiles, ...iconFiles, 'manifest.webmanifest']);
for (const file of served) writeFileSync(join(site, file.served), file.bytes);
const files = served.map((file) => file.served).sort();

// --- Service worker ------------------------------------------------------------------------------

const worker = readFileSync(join(source, 'sw.js'), 'utf8');
const Placeholder = /^const Build = .*;$/m;
if (!Placeholder.test(worker)) throw new Error('sw.js: no "const Build = …;" line to fill in');
const version = createHash('sha256').update(worker);
for (const name of files) version.update(`${name}\0`).update(readFileSync(join(site, name)));
// The page is kept once as "./", the name it is opened by; the worker answers "index.html" with it.
const kept = files.map((name) => (name === 'index.html' ? './' : name));
const build = { version: version.digest('hex').slice(0, 16), files: kept };
writeFileSync(
  join(site, 'sw.js'),
  worker.replace(Placeholder, () => `const Build = ${JSON.stringify(build)};`),
);
