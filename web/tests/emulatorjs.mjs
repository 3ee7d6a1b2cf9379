// EmulatorJS (its npm packages, pinned in package.json) with its FCEUmm and Nestopia cores in
// Debian's headless Chromium, as a peer that saves and loads real RetroArch states of the
// project's own test ROMs. Served from 127.0.0.1; the page may reach nothing else.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, join, normalize, sep } from 'node:path';
import { createRequire } from 'node:module';
import { deflateSync, inflateSync } from 'node:zlib';
import { startBrowser } from '../browsers.mjs';

export const Cores = ['fceumm', 'nestopia'];

const require = createRequire(import.meta.url);
const packageRoot = (name) => dirname(require.resolve(`${name}/package.json`));
const dataRoot = join(packageRoot('@emulatorjs/emulatorjs'), 'data');

// The test ROMs: iNES with the battery bit set, 2 x 16 KiB PRG. The reset code enables the
// cartridge RAM and fills $6000-$7FFF with the project's background pattern ((i * 7 + 0x3D) % 251,
// what the C++ fixtures compare with) from a table in the last 16 KiB, which every board here maps
// at $C000 from power-on, then loops, so that a state alone decides the RAM from then on.
export const Boards = {
  // MMC3: $A001 = $80 enables the PRG-RAM.
  mmc3: { mapper: 4, chrBanks: 1, enable: 0xa001 },
  // MMC1: $8000 = $80 resets its shift register, which also fixes the last bank at $C000.
  'mmc1-chr-rom': { mapper: 1, chrBanks: 1, enable: 0x8000 },
  'mmc1-chr-ram': { mapper: 1, chrBanks: 0, enable: 0x8000 },
};

export function backgroundByte(offset) {
  return (offset * 7 + 0x3d) % 251;
}

export function testRom(board) {
  const { mapper, chrBanks, enable } = Boards[board];
  const header = [
    0x4e,
    0x45,
    0x53,
    0x1a,
    2,
    chrBanks,
    ((mapper & 15) << 4) | 0x02,
    mapper & 0xf0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
  ];
  const prg = new Uint8Array(32768);
  for (let i = 0; i < 8192; ++i) prg[0x4000 + i] = backgroundByte(i);
  const code = [
    0x78,
    0xd8, // SEI; CLD
    0xa9,
    0x80,
    0x8d,
    enable & 0xff,
    enable >> 8, // LDA #$80; STA enable
    0xa9,
    0x00,
    0x85,
    0x00,
    0x85,
    0x02, // LDA #0; STA $00; STA $02
    0xa9,
    0x60,
    0x85,
    0x01,
    0xa9,
    0xc0,
    0x85,
    0x03, // ($00) = $6000, ($02) = $C000
    0xa0,
    0x00, // LDY #0
    0xb1,
    0x02,
    0x91,
    0x00,
    0xc8,
    0xd0,
    0xf9, // copy: LDA ($02),Y; STA ($00),Y; INY; BNE copy
    0xe6,
    0x01,
    0xe6,
    0x03,
    0xa5,
    0x01,
    0xc9,
    0x80,
    0xd0,
    0xef, // next page until $8000
    0x4c,
    0x28,
    0xe0, // $E028: JMP $E028
    0x40, // $E02B: RTI
  ];
  prg.set(code, 0x6000);
  const put16 = (at, value) => {
    prg[at] = value & 0xff;
    prg[at + 1] = value >> 8;
  };
  put16(0x7ffa, 0xe02b);
  put16(0x7ffc, 0xe000);
  put16(0x7ffe, 0xe02b);
  return Buffer.concat([Buffer.from(header), prg, Buffer.alloc(8192 * chrBanks)]);
}

// RetroArch's containers, as its desktop build writes them: RASTATE blocks, and RZIP around a file.
export function blocksOf(rastate) {
  if (rastate.subarray(0, 7).toString('latin1') !== 'RASTATE')
    throw new Error('not a RASTATE file');
  const blocks = new Map();
  for (let at = 8; at + 8 <= rastate.length;) {
    const id = rastate.subarray(at, at + 4).toString('latin1');
    const size = rastate.readUInt32LE(at + 4);
    blocks.set(id, rastate.subarray(at + 8, at + 8 + size));
    if (id === 'END ') break;
    at += 8 + Math.ceil(size / 8) * 8;
  }
  return blocks;
}

export function bareOf(rastate) {
  return Buffer.from(blocksOf(rastate).get('MEM '));
}

const RzipChunk = 131072;
export function rzip(bytes) {
  const parts = [Buffer.from('#RZIPv\x01#', 'latin1')];
  const head = Buffer.alloc(12);
  head.writeUInt32LE(RzipChunk, 0);
  head.writeBigUInt64LE(BigInt(bytes.length), 4);
  parts.push(head);
  for (let at = 0; at < bytes.length; at += RzipChunk) {
    const stream = deflateSync(bytes.subarray(at, at + RzipChunk));
    const size = Buffer.alloc(4);
    size.writeUInt32LE(stream.length);
    parts.push(size, stream);
  }
  return Buffer.concat(parts);
}

export function unrzip(bytes) {
  const parts = [];
  for (let at = 20; at < bytes.length;) {
    const size = bytes.readUInt32LE(at);
    parts.push(inflateSync(bytes.subarray(at + 4, at + 4 + size)));
    at += 4 + size;
  }
  return Buffer.concat(parts);
}

const Types = {
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.html': 'text/html; charset=utf-8',
};

function page(core, board) {
  const data = JSON.stringify;
  return `<!doctype html><html><head><meta charset="utf-8"><title>${core} ${board}</title></head>
<body style="margin:0"><div style="width:512px;height:480px"><div id="game"></div></div><script>
window.EJS_player = '#game';
window.EJS_core = ${data(core)};
window.EJS_gameName = ${data(board)};
window.EJS_gameUrl = ${data(`/rom/${board}.nes`)};
window.EJS_pathtodata = '/data/';
window.EJS_startOnLoaded = true;
window.EJS_disableDatabases = true;
window.EJS_disableLocalStorage = true;
window.EJS_DEBUG_XX = true;
window.EJS_onGameStart = () => { window.gameStarted = true; };
</script><script src="/data/loader.js"></script></body></html>`;
}

// The file a path names inside folder, or null for anything outside it.
function inside(folder, path) {
  const file = normalize(join(folder, path));
  return file.startsWith(folder + sep) ? file : null;
}

// "/data/cores/<core>-….data" and "/data/cores/reports/<core>.json" come from the core's own
// package, every other "/data/…" from EmulatorJS's; "/?core=…&board=…" is the page that boots one.
async function answer(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  let body;
  let type = 'application/octet-stream';
  const core =
    /^\/data\/cores\/(?:reports\/)?([a-z0-9_]+?)(?:-thread)?(?:-legacy)?(?:-wasm\.data|\.json)$/.exec(
      url.pathname,
    )?.[1];
  if (url.pathname === '/') {
    const [wanted, board] = [url.searchParams.get('core'), url.searchParams.get('board')];
    if (Cores.includes(wanted) && Boards[board]) {
      body = page(wanted, board);
      type = Types['.html'];
    }
  } else if (url.pathname.startsWith('/rom/') && Boards[url.pathname.slice(5, -4)]) {
    body = testRom(url.pathname.slice(5, -4));
  } else if (core && Cores.includes(core)) {
    const file = inside(
      packageRoot(`@emulatorjs/core-${core}`),
      url.pathname.slice('/data/cores/'.length),
    );
    body = file && (await readFile(file).catch(() => null));
    if (url.pathname.endsWith('.json')) type = Types['.json'];
  } else if (url.pathname.startsWith('/data/')) {
    const file = inside(dataRoot, decodeURIComponent(url.pathname.slice('/data/'.length)));
    body = file && (await readFile(file).catch(() => null));
    type = Types[file?.slice(file.lastIndexOf('.'))] ?? type;
  }
  if (!body) {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
    return;
  }
  response
    .writeHead(200, {
      'Content-Type': type,
      'Content-Length': Buffer.byteLength(body),
      'Cache-Control': 'no-store',
    })
    .end(body);
}

export async function startServer() {
  const server = createServer((request, response) => {
    answer(request, response).catch(() => response.destroy());
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    close: () =>
      new Promise((r) => {
        server.closeAllConnections();
        server.close(r);
      }),
  };
}

// { origin, browser, end, aborted }: the server and one Chromium for every page opened on it;
// aborted lists the requests to anywhere else, which never leave the machine.
export async function startEmulators() {
  const server = await startServer();
  let run;
  try {
    run = await startBrowser('chromium');
  } catch (error) {
    await server.close();
    throw error;
  }
  const aborted = [];
  const end = async () => {
    await run.end();
    await server.close();
  };
  return { origin: server.origin, browser: run.browser, end, aborted };
}

async function frameNum(page) {
  return page.evaluate(() => window.EJS_emulator.gameManager.getFrameNum());
}

// Until the core has run count frames more than now.
export async function waitFrames(page, count = 10, timeout = 20000) {
  const start = await frameNum(page);
  await page.waitForFunction(
    ([from, n]) => window.EJS_emulator.gameManager.getFrameNum() >= from + n,
    [start, count],
    { timeout, polling: 50 },
  );
}

// A page of its own context running board on core, once the game runs.
export async function bootGame(emulators, core, board) {
  const context = await emulators.browser.newContext({ viewport: { width: 640, height: 520 } });
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (new URL(url).origin === emulators.origin) return route.continue();
    emulators.aborted.push(url);
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${emulators.origin}/?core=${core}&board=${board}`);
  try {
    await page.waitForFunction(() => window.gameStarted === true, null, {
      timeout: 60000,
      polling: 100,
    });
  } catch (error) {
    throw new Error(`${core} did not start ${board}: ${errors.join('; ') || error.message}`);
  }
  await waitFrames(page, 30);
  return { page, close: () => context.close() };
}

export async function saveState(page) {
  return Buffer.from(
    await page.evaluate(() => Array.from(window.EJS_emulator.gameManager.getState())),
  );
}

// The core takes a state at its next frames, so this waits for some to pass.
export async function loadState(page, bytes) {
  await page.evaluate(
    (data) => window.EJS_emulator.gameManager.loadState(new Uint8Array(data)),
    Array.from(bytes),
  );
  await waitFrames(page, 10);
}

// A state loaded until the core has taken it, and the battery RAM then. The core takes a state at
// its next frames; on a loaded machine Nestopia was seen to pass over a load now and then, so a
// load whose RAM is not the one expected after 100 frames is made again, three times at most. The
// caller compares what the RAM was last.
export async function loadedBatteryRam(page, bytes, expected) {
  let ram = null;
  for (let attempt = 0; attempt < 3 && !ram?.equals(expected); ++attempt) {
    await loadState(page, bytes);
    ram = await batteryRam(page);
    for (let waited = 10; waited < 100 && !ram?.equals(expected); waited += 10) {
      await waitFrames(page, 10);
      ram = await batteryRam(page);
    }
  }
  return ram;
}

export async function batteryRam(page) {
  const bytes = await page.evaluate(() => {
    const saved = window.EJS_emulator.gameManager.getSaveFile();
    return saved ? Array.from(saved) : null;
  });
  return bytes && Buffer.from(bytes);
}
