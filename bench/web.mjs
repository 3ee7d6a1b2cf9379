// The web edition's figures, each against its anchor, in headless Chromium (Debian's) with the
// page served on 127.0.0.1: what the page transfers (gzip) against its budget; the time from
// navigation to ready against a bare page that compiles a WebAssembly module of the same size;
// open + edit + save of an FCEUX state in the page against `vazode set` of the same edit; the bytes
// a first visit with the service worker sends against those the page alone needs; a reload over a
// connection that never answers, served by the worker, against one over a connection that does;
// and the page's longest task while the core refuses a gzip bomb on a CPU slowed four times (a
// slow phone's), against what the refusal itself takes, which the page's thread would otherwise be
// held for.
//
//     node bench/web.mjs SITE VAZODE SAMPLE [ROUNDS]
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { startBrowser } from '../web/browsers.mjs';
import { serve } from '../web/serve.mjs';

const [site, vazode, sample, rounds = '15'] = process.argv.slice(2);
const Rounds = Number(rounds);
const scratch = mkdtempSync(join(tmpdir(), 'vazode-bench-'));
const BudgetBytes = 300 * 1024;

// The anchor: a page with nothing but a module that loads the same WebAssembly: compiled and
// instantiated (every import a function that does nothing; none is called), under the same name
// (the hash of its bytes), so that it is cached as the page's is.
const servedModule = readdirSync(site).find((name) =>
  /^vazode_core\.[0-9a-f]{10}\.wasm$/.test(name),
);
writeFileSync(
  join(scratch, 'index.html'),
  '<!doctype html><html lang="en"><head><meta charset="utf-8">' +
    '<title>anchor</title><script type="module" src="anchor.js"></script></head><body></body></html>',
);
writeFileSync(
  join(scratch, 'anchor.js'),
  'const none = new Proxy({}, { get: () => () => 0 });\n' +
    `await WebAssembly.instantiateStreaming(fetch('${servedModule}'), new Proxy({}, { get: () => none }));\n` +
    "performance.mark('vazode-ready');\ndocument.body.dataset.ready = 'true';\n",
);
copyFileSync(join(site, servedModule), join(scratch, servedModule));

const pageServer = await serve(site, 0);
const anchorServer = await serve(scratch, 0);
const urlOf = (server) => `http://127.0.0.1:${server.address().port}/`;
const { browser, end: endChromium } = await startBrowser('chromium');

// A fresh context each round: nothing cached, no service worker yet.
async function freshPage() {
  const context = await browser.newContext({ acceptDownloads: true, serviceWorkers: 'block' });
  await context.addInitScript(() =>
    Object.defineProperty(window, 'showOpenFilePicker', { value: undefined }),
  );
  return { context, page: await context.newPage() };
}

// The first visit, nothing cached; or a player's return: the files from the browser's cache, and
// its compiled WebAssembly, which it keeps a moment after the module is first compiled.
async function readyAfter(url, { returning = false } = {}) {
  const { context, page } = await freshPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  if (returning) {
    await new Promise((r) => setTimeout(r, 1000));
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  }
  const ready = await page.evaluate(
    () => performance.getEntriesByName('vazode-ready')[0].startTime,
  );
  await context.close();
  return ready;
}

async function transferred() {
  const { context, page } = await freshPage();
  const responses = [];
  page.on('requestfinished', (request) => responses.push(request));
  await page.goto(urlOf(pageServer));
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForLoadState('networkidle');
  let bytes = 0;
  for (const request of responses) {
    const sizes = await request.sizes();
    bytes += sizes.responseBodySize + sizes.responseHeadersSize;
  }
  await context.close();
  return bytes;
}

// Open, one edit, Save, until the edited file is handed back: the page's own work, from the file
// handed over to the page showing it, and from the Save click to the download handed over (the
// time the player takes to type, and the test driver's round trips, are not the page's).
async function pageSave() {
  const { context, page } = await freshPage();
  await page.goto(urlOf(pageServer));
  await page.waitForSelector('body[data-ready="true"]');
  const bytes = readFileSync(sample);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#cmdLoad')]);
  await chooser.setFiles({
    name: basename(sample),
    mimeType: 'application/octet-stream',
    buffer: bytes,
  });
  await page.waitForFunction(
    (n) => document.getElementById('fileName').textContent === n,
    basename(sample),
  );
  await page.click('#tab2');
  await page.fill('#Str2', '99');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#cmdSave')]);
  await download.saveAs(join(scratch, 'saved'));
  const took = await page.evaluate(
    () =>
      performance.measure('open', 'vazode-open', 'vazode-opened').duration +
      performance.measure('save', 'vazode-save', 'vazode-saved').duration,
  );
  await context.close();
  return took;
}

// A state of 64 MiB of zeros, refused once the core has inflated the 16 MiB any state takes,
// dropped on the page. The file is made in the page and dropped from a task of its own, so that
// what is watched is the page's work alone (handing a file through the file chooser holds even a
// bare page's thread for hundreds of ms at this speed). The page's thread is watched from the drop
// to the refusal shown: by a timer that fires whenever the thread is free (the longest gap between
// two firings is the longest the thread was held, give or take the timer's own 4 ms), and by
// Chromium's long tasks.
const Bomb = gzipSync(Buffer.alloc(64 << 20));
const Slowdown = 4;
async function bombRefused() {
  const { context, page } = await freshPage();
  await page.goto(urlOf(pageServer));
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'bomb.mc0'));
    window.bomb = transfer;
  }, Bomb.toString('base64'));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: Slowdown });
  await page.evaluate(() => {
    const watched = { ticks: [], longTasks: [], dropped: null, refused: null };
    window.watched = watched;
    const tick = () => {
      watched.ticks.push(performance.now());
      if (watched.refused === null) setTimeout(tick, 0);
    };
    tick();
    new PerformanceObserver((list) =>
      watched.longTasks.push(
        ...list.getEntries().map((task) => ({ start: task.startTime, duration: task.duration })),
      ),
    ).observe({ type: 'longtask' });
    new MutationObserver(() => {
      watched.refused ??= performance.now();
    }).observe(document.getElementById('failure'), {
      childList: true,
      characterData: true,
      subtree: true,
    });
    setTimeout(() => {
      watched.dropped = performance.now();
      document
        .querySelector('main')
        .dispatchEvent(
          new DragEvent('drop', { dataTransfer: window.bomb, bubbles: true, cancelable: true }),
        );
    }, 50);
  });
  await page.waitForFunction(() => window.watched.refused !== null, null, { timeout: 60000 });
  const seen = await page.evaluate(() => {
    const { ticks, longTasks, dropped, refused } = window.watched;
    let longest = 0;
    for (let at = 1; at < ticks.length; ++at) {
      if (ticks[at] >= dropped && ticks[at - 1] <= refused)
        longest = Math.max(longest, ticks[at] - ticks[at - 1]);
    }
    const long = longTasks.filter(
      (task) => task.start + task.duration >= dropped && task.start <= refused,
    );
    return {
      longest,
      longTasks: long.length,
      refusal: refused - dropped,
      said: document.getElementById('failure').textContent,
    };
  });
  if (!/^bomb\.mc0 is a damaged/.test(seen.said))
    throw new Error(`the bomb was not refused: ${seen.said}`);
  await cdp.detach();
  await context.close();
  return seen;
}

function vazodeSave() {
  const copy = join(scratch, basename(sample));
  copyFileSync(sample, copy);
  const started = performance.now();
  execFileSync(vazode, ['set', copy, '2.Str=99']);
  return performance.now() - started;
}

// What the server sends on a first visit: with the worker blocked, what the page alone needs;
// with it allowed, until its install has kept every file.
async function bytesSent(serviceWorkers) {
  const server = await serve(site, 0);
  const context = await browser.newContext({ serviceWorkers });
  try {
    const page = await context.newPage();
    await page.goto(urlOf(server));
    await page.waitForSelector('body[data-ready="true"]');
    if (serviceWorkers === 'allow') await page.evaluate(() => navigator.serviceWorker.ready);
    else await page.waitForLoadState('networkidle');
    return server.bytesSent();
  } finally {
    await context.close();
    server.closeAllConnections();
    server.close();
  }
}

// From the reload's navigation to ready, the page controlled by its worker, over a connection
// that answers as ANSWERING says (web/serve.mjs): what was kept answers, the network unwaited for.
async function reloadOver(answering) {
  const server = await serve(site, 0);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(urlOf(server));
    await page.waitForSelector('body[data-ready="true"]');
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((r) =>
          navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }),
        );
      }
    });
    server.answering = answering;
    await page.reload({ waitUntil: 'commit' });
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    // Awaited here: the context is closed below as soon as this returns.
    return await page.evaluate(() => performance.getEntriesByName('vazode-ready')[0].startTime);
  } finally {
    await context.close();
    server.closeAllConnections();
    server.close();
  }
}

async function figure(name, measure, anchor, target) {
  const ours = [];
  const theirs = [];
  for (let round = 0; round < Rounds; ++round) {
    ours.push(await measure());
    theirs.push(await anchor());
  }
  const least = (list) => Math.min(...list);
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  console.log(
    `${name}: least ${least(ours).toFixed(1)} ms, median ${median(ours).toFixed(1)} ms; ` +
      `anchor least ${least(theirs).toFixed(1)} ms, median ${median(theirs).toFixed(1)} ms; ` +
      `ratio of medians ${(median(ours) / median(theirs)).toFixed(2)} (target at most ${target})`,
  );
}

try {
  const bytes = await transferred();
  console.log(
    `web page transferred: ${(bytes / 1024).toFixed(1)} KB with gzip, ` +
      `budget ${BudgetBytes / 1024} KB, ratio ${(bytes / BudgetBytes).toFixed(2)} (target at most 1)`,
  );
  await figure(
    'web page ready after navigation, first visit',
    () => readyAfter(urlOf(pageServer)),
    () => readyAfter(urlOf(anchorServer)),
    1.5,
  );
  await figure(
    'web page ready after navigation, a return visit',
    () => readyAfter(urlOf(pageServer), { returning: true }),
    () => readyAfter(urlOf(anchorServer), { returning: true }),
    1.5,
  );
  const needed = await bytesSent('block');
  const sent = await bytesSent('allow');
  console.log(
    `web first visit with the worker: ${(sent / 1024).toFixed(1)} KB sent, the page alone ` +
      `${(needed / 1024).toFixed(1)} KB, ratio ${(sent / needed).toFixed(2)} (target at most 1.1)`,
  );
  await figure(
    'web reload over a connection that never answers, against one that does',
    () => reloadOver('never'),
    () => reloadOver('fully'),
    1.5,
  );
  await figure(
    'web open + edit + save of an FCEUX state, against vazode set',
    pageSave,
    vazodeSave,
    2,
  );
  const refusals = [];
  for (let round = 0; round < Math.min(Rounds, 5); ++round) refusals.push(await bombRefused());
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  const longest = refusals.map((seen) => seen.longest);
  console.log(
    `web page's longest task while a gzip bomb is refused, CPU x${Slowdown}: ` +
      `least ${Math.min(...longest).toFixed(1)} ms, median ${median(longest).toFixed(1)} ms, ` +
      `most ${Math.max(...longest).toFixed(1)} ms (target at most 50 ms); long tasks over 50 ms, a round: ` +
      `${refusals.map((seen) => seen.longTasks).join(', ')}; the refusal itself took median ` +
      `${median(refusals.map((seen) => seen.refusal)).toFixed(1)} ms`,
  );
} finally {
  await endChromium();
  pageServer.close();
  anchorServer.close();
  rmSync(scratch, { recursive: true, force: true });
}
