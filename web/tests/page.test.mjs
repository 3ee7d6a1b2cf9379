// The page in a real browser: Debian's Chromium or Debian's Firefox ESR, headless, driven by
// playwright-core, against the built page served on 127.0.0.1. What the page shows and the bytes
// it hands back are compared with what vazode shows and writes for the same file and the same
// assignments.
//
//     node web/tests/page.test.mjs chromium|firefox SITE VAZODE FOLDER...
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  cpSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import { Engines, startBrowser } from '../browsers.mjs';
import { serve, Policy } from '../serve.mjs';

const [engine, site, vazode, ...folders] = process.argv.slice(2);
if (!Engines[engine])
  throw new Error(`page.test.mjs: no browser "${engine}"; name chromium or firefox`);
const inChromium = engine === 'chromium';
const axeSource = readFileSync(
  createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
  'utf8',
);
const scratch = mkdtempSync(join(tmpdir(), 'vazode-page-'));

// The name the site serves a file under: with the hash of its bytes ("core.3f9a61c2e0.js").
function servedName(name) {
  const dot = name.lastIndexOf('.');
  const hashed = new RegExp(
    `^${name.slice(0, dot).replaceAll('.', '\\.')}\\.[0-9a-f]{10}\\${name.slice(dot)}$`,
  );
  const found = readdirSync(site).filter((served) => served === name || hashed.test(served));
  assert.equal(found.length, 1, `the site serves ${name} once`);
  return found[0];
}

// The core's description, as the page holds it.
function describedBySite() {
  const page = readFileSync(join(site, 'index.html'), 'utf8');
  const [, inline] =
    page.match(/<script type="application\/json" id="description">(.*?)<\/script>/s) ?? [];
  assert.ok(inline, 'the page holds the description');
  return JSON.parse(inline);
}

// Every sample and every real emulator state: each file whose name one of the kinds' names, as the
// core's description gives them, claims.
const stateNames = describedBySite().fileTypes.flatMap((type) => type.extensions);
const states = folders.flatMap((folder) =>
  readdirSync(folder)
    .filter((name) => stateNames.some((extension) => name.endsWith(extension)))
    .map((name) => join(folder, name)),
);
assert.ok(states.length > 0, 'the folders hold states');

function shownByVazode(file) {
  return JSON.parse(execFileSync(vazode, ['show', file, '--json'], { encoding: 'utf8' }));
}

let server;
let origin;
let browserRun;
let browser;

async function connectBrowser() {
  browserRun = await startBrowser(engine);
  browser = browserRun.browser;
}

before(async () => {
  server = await serve(site, 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  await connectBrowser();
});

after(async () => {
  await browserRun?.end();
  await new Promise((r) => server.close(r));
  rmSync(scratch, { recursive: true, force: true });
});

// A page of its own context, watched for requests beyond its origin and for console errors.
async function openPage({
  picker = 'none',
  at = origin,
  init = null,
  device = {},
  within = null,
  routes = null,
} = {}) {
  if (!within && !browser.isConnected()) {
    // A browser that ended under an earlier test fails that test, not every one after it.
    console.error(`# ${Engines[engine].name} ended; starting it again`);
    await browserRun.end();
    await connectBrowser();
  }
  const context = await (within ?? browser).newContext({ acceptDownloads: true, ...device });
  const watched = { requests: [], errors: [] };
  context.on('request', (request) => watched.requests.push(request.url()));
  if (picker === 'none') {
    // A browser without the File System Access API: the file input and a download.
    await context.addInitScript(() =>
      Object.defineProperty(window, 'showOpenFilePicker', { value: undefined }),
    );
  } else {
    // The system's file picker hands over a real file handle of the page's private file system.
    await context.addInitScript(() => {
      window.showOpenFilePicker = async () => {
        const folder = await navigator.storage.getDirectory();
        return [await folder.getFileHandle(window.picked)];
      };
    });
  }
  // Every time the page opens its file input, counted for chooseFiles.
  await context.addInitScript(() =>
    document.addEventListener(
      'click',
      (event) => {
        if (event.target.id === 'fileInput')
          window.fileInputOpened = (window.fileInputOpened ?? 0) + 1;
      },
      true,
    ),
  );
  if (init) await context.addInitScript(init);
  if (routes) await routes(context);
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') watched.errors.push(message.text());
  });
  page.on('pageerror', (failure) => watched.errors.push(String(failure)));
  const response = await page.goto(`${at}/`);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page, watched, response };
}

// A page of its own context with the file opened through the file input.
async function openedWith(file, options) {
  const opened = await openPage(options);
  await loadThroughInput(opened.page, file);
  await loaded(opened.page, basename(file));
  return opened;
}

// Closes the page's context and checks what it watched.
async function closePage({ context, watched }) {
  await context.close();
  const foreign = watched.requests.filter(
    (url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:'),
  );
  assert.deepEqual(foreign, [], "every request stays with the page's origin");
  assert.deepEqual(watched.errors, [], 'the console shows no error');
}

// Chooses files in the file input that act opens. Firefox over WebDriver BiDi reports only a
// page's first file dialog, so there the files go into the input the page was seen to open.
async function chooseFiles(page, act, files) {
  if (inChromium) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), act()]);
    await chooser.setFiles(files);
    return;
  }
  const opens = () => page.evaluate(() => window.fileInputOpened ?? 0);
  const before = await opens();
  await act();
  await page.waitForFunction((n) => (window.fileInputOpened ?? 0) > n, before);
  await page.locator('#fileInput').setInputFiles(files);
}

async function loadThroughInput(page, file, name = basename(file)) {
  await chooseFiles(page, () => page.getByRole('button', { name: 'Load', exact: true }).click(), {
    name,
    mimeType: 'application/octet-stream',
    buffer: readFileSync(file),
  });
}

async function dropFile(page, file) {
  const dropped = await page.evaluateHandle(
    ({ name, data }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
      return transfer;
    },
    { name: basename(file), data: readFileSync(file).toString('base64') },
  );
  await page.dispatchEvent('main', 'drop', { dataTransfer: dropped });
}

async function loaded(page, name) {
  await page.waitForFunction((n) => document.getElementById('fileName').textContent === n, name);
}

// Every value the page shows, keyed as vazode's JSON keys them.
function pageShows(page) {
  return page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    const shown = { party: {}, characters: [] };
    for (const field of ['Capacity', 'Money', 'JobsList'])
      shown.party[field] = value(`party${field}`);
    for (let n = 1; n <= 4; ++n) {
      const character = {};
      for (const input of document.querySelectorAll(`#tabCharacter${n} input[type="text"]`)) {
        character[input.id.slice(0, -1)] = input.value;
      }
      character.Row = document.getElementById(`optBack${n}`).checked ? 'back' : 'front';
      shown.characters.push(character);
    }
    return shown;
  });
}

function pagePanel(page, character) {
  return page.getByRole('tabpanel', { name: `Character ${character}` });
}

async function showCharacter(page, character) {
  await page.getByRole('tab', { name: `Character ${character}` }).click();
  return pagePanel(page, character);
}

// Types a refused edit into its box and saves from the first page, scrolled to its top, until the
// refusal is said: the box, and what it held before.
async function saveRefused(page, refused) {
  const within = refused.party
    ? page.getByRole('region', { name: 'Party' })
    : await showCharacter(page, refused.character);
  const control = within.getByLabel(refused.label, { exact: true });
  const before = await control.inputValue();
  await control.fill(refused.text);
  await showCharacter(page, 1);
  await page.evaluate(() => scrollTo(0, 0));
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.waitForFunction(() => document.getElementById('failure').textContent !== '');
  return { control, before };
}

// Clicks a button and returns what the page then says, a message or a refusal.
async function clickAndHear(page, name) {
  await page.evaluate(() => {
    for (const id of ['message', 'failure']) document.getElementById(id).textContent = '';
  });
  await page.getByRole('button', { name, exact: true }).click();
  await page.waitForFunction(
    () =>
      document.getElementById('message').textContent !== '' ||
      document.getElementById('failure').textContent !== '',
  );
  return page.evaluate(
    () =>
      document.getElementById('message').textContent ||
      document.getElementById('failure').textContent,
  );
}

// A quick action, once the core has answered it: the page says so.
async function maxMoney(page) {
  await page.getByRole('button', { name: 'Max Money' }).click();
  await page.getByRole('status').filter({ hasText: 'Money has been maxed' }).waitFor();
}

const inFolder = (folder) => {
  try {
    return readdirSync(folder);
  } catch {
    return [];
  }
};

// What an act downloads: its name and bytes. Firefox's download events carry no id that
// playwright-core follows, so there the file is taken from where the browser puts it.
async function downloadAfter(page, act) {
  if (inChromium) {
    const [download] = await Promise.all([page.waitForEvent('download'), act()]);
    const path = join(scratch, `downloaded-${download.suggestedFilename()}`);
    await download.saveAs(path);
    return { name: download.suggestedFilename(), bytes: readFileSync(path) };
  }
  const folder = browserRun.downloads;
  const before = new Set(inFolder(folder));
  await act();
  for (let waited = 0; waited < 300; ++waited) {
    const landed = inFolder(folder).filter((name) => !before.has(name));
    if (landed.length > 0 && !landed.some((name) => name.endsWith('.part'))) {
      const path = join(folder, landed[0]);
      const bytes = readFileSync(path);
      rmSync(path); // the next download of the name is not renamed "name(1)"
      return { name: landed[0], bytes };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('no download landed within 30 s');
}

// The download is handed over before the core takes the change as written: the save is done once
// the page no longer marks anything unsaved.
async function saveDownloaded(page) {
  const saved = await downloadAfter(page, () =>
    page.getByRole('button', { name: 'Save', exact: true }).click(),
  );
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
  return saved;
}

// The edits a player makes on the pages, and the same as vazode's assignments.
const PageEdits = [
  { character: 1, field: 'Name', label: 'Name', text: 'Zed' },
  { character: 1, field: 'Job', label: 'Job', text: 'Ninja' },
  { character: 2, field: 'Str', label: 'Strength', text: '99' },
  { character: 2, field: 'Level', label: 'Level', text: '50' },
  { character: 2, field: 'Exp', label: 'EXP', text: '123456' },
  { character: 3, field: 'CurHP', label: 'current HP', text: '7' },
  { character: 3, field: 'RHand', label: 'RHand', text: 'Wight Slayer' },
  { character: 3, field: 'RHandNum', label: 'RHand Number', text: '2' },
  { character: 4, field: 'Head', label: 'Head', text: 'Ribbon' },
  { character: 4, field: 'Lv3CurMP', label: 'Lv. 3 current MP', text: '5' },
  { character: 4, field: 'Row', back: true },
  { character: 1, field: 'Money', label: 'Money', text: '5000', party: true },
];
const Assignments = PageEdits.map((e) =>
  e.party ? `party.${e.field}=${e.text}` : `${e.character}.${e.field}=${e.back ? 'back' : e.text}`,
);

async function makeEdits(page) {
  for (const edit of PageEdits) {
    if (edit.party) {
      await page
        .getByRole('region', { name: 'Party' })
        .getByLabel(edit.label, { exact: true })
        .fill(edit.text);
      continue;
    }
    const panel = await showCharacter(page, edit.character);
    if (edit.back) {
      await panel.getByLabel('Back Row').check();
    } else {
      await panel.getByLabel(edit.label, { exact: true }).fill(edit.text);
    }
  }
}

function editedByVazode(file, kind, quickAction) {
  const copy = join(scratch, `vazode-${basename(file)}`);
  copyFileSync(file, copy);
  execFileSync(vazode, ['set', copy, '--kind', kind, ...Assignments]);
  execFileSync(vazode, [quickAction, copy, '--kind', kind]);
  return readFileSync(copy);
}

describe('every state opens as vazode shows it and saves the bytes vazode writes', () => {
  for (const file of states) {
    test(basename(file), async () => {
      const opened = await openPage();
      const { page } = opened;
      const expected = shownByVazode(file);
      await loadThroughInput(page, file);
      await loaded(page, basename(file));
      assert.equal(await page.getByLabel('Filter').inputValue(), expected.kind);

      const shown = await pageShows(page);
      for (const [field, value] of Object.entries(expected.party)) {
        assert.equal(shown.party[field], String(value), `party ${field}`);
      }
      expected.characters.forEach((character, n) => {
        for (const [field, value] of Object.entries(character)) {
          if (field === 'character' || field === 'Status') continue; // the pages never show these
          // A byte beyond its list shows as nothing on the page and as null in vazode's JSON.
          assert.equal(
            shown.characters[n][field],
            value === null ? '' : String(value),
            `character ${n + 1} ${field}`,
          );
        }
      });

      await makeEdits(page);
      await page.getByRole('button', { name: 'Max Capacity' }).click();
      await assert.doesNotReject(page.getByText('Capacity has been maxed').waitFor());
      const saved = await saveDownloaded(page);
      assert.equal(saved.name, basename(file), 'downloaded under its own name');
      assert.ok(
        saved.bytes.equals(editedByVazode(file, expected.kind, 'max-capacity')),
        'the page and vazode wrote other bytes',
      );
      assert.equal(await page.locator('#unsaved').isHidden(), true);
      await closePage(opened);
    });
  }
});

describe('the state as it was opened', () => {
  test('is offered for download after a save changed the file', async () => {
    const file = states.find((f) => f.endsWith('party-nesticle.st0'));
    const opened = await openPage();
    const { page } = opened;
    await loadThroughInput(page, file);
    await loaded(page, basename(file));
    await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('99');
    const saved = await saveDownloaded(page);
    assert.ok(!saved.bytes.equals(readFileSync(file)), 'the save changed the state');
    const asOpened = await downloadAfter(page, () =>
      page.getByRole('button', { name: 'Download the state as it was opened' }).click(),
    );
    assert.equal(asOpened.name, basename(file));
    assert.ok(asOpened.bytes.equals(readFileSync(file)), 'the bytes as they were opened');
    await closePage(opened);
  });
});

describe('refusals', () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));

  test('text longer than a box takes is taken back whole, never cut', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    const panel = await showCharacter(page, 2);
    for (const label of ['Strength', 'current HP', 'Name']) {
      const control = panel.getByLabel(label, { exact: true });
      const before = await control.inputValue();
      const width = await control.evaluate((c) => c.size - 1);
      await control.selectText();
      await page.keyboard.insertText('9'.repeat(width + 1)); // one input, as a paste over it
      assert.equal(await control.inputValue(), before, `${label}: taken back whole`);
    }
    assert.equal(await page.locator('#unsaved').isHidden(), true, 'no edit was made');
    await closePage(opened);
  });

  test('a value that cannot be stored is named, kept as typed, and nothing is downloaded', async () => {
    const opened = await openPage();
    const { page } = opened;
    const downloadedBefore = inFolder(browserRun.downloads).length;
    await loadThroughInput(page, sample);
    await loaded(page, basename(sample));
    const cases = [
      {
        character: 2,
        label: 'Level',
        text: '0',
        says: "Character 2, Level: '0' is out of range (1 to 256)",
      },
      {
        character: 2,
        label: 'Strength',
        text: '',
        says: "Character 2, Strength: '' is not a valid integer value",
      },
      { character: 3, label: 'Job', text: 'Nobody', says: /^Character 3, Job: / },
      { character: 4, label: 'Name', text: 'Ab#', says: /^Character 4, Name: / },
      { character: 1, label: 'EXP', text: '12x', says: /^Character 1, EXP: / },
      { party: true, label: 'Money', text: '-1', says: /^Money: / },
    ];
    for (const refused of cases) {
      const { control, before } = await saveRefused(page, refused);
      const said = await page.getByRole('alert').textContent();
      if (typeof refused.says === 'string') assert.equal(said, refused.says);
      else assert.match(said, refused.says);
      assert.equal(await control.inputValue(), refused.text, 'what was typed stays');
      assert.equal(
        await control.evaluate((c) => c === document.activeElement),
        true,
        'the refused control is shown and has the focus',
      );
      assert.equal(await control.getAttribute('aria-invalid'), 'true');
      assert.match(
        await control.getAttribute('aria-describedby'),
        /(^| )failure$/,
        'the words describe it',
      );
      await control.fill(before);
      assert.equal(
        await control.getAttribute('aria-invalid'),
        null,
        'edited again, it is no longer marked',
      );
      await page.evaluate(() => {
        document.getElementById('failure').textContent = '';
      });
    }
    assert.equal(inFolder(browserRun.downloads).length, downloadedBefore, 'nothing was downloaded');
    await closePage(opened);
  });

  test("files that are no state of the kind are refused with the desktop's words", async () => {
    const opened = await openPage();
    const { page } = opened;
    const fceux = readFileSync(sample);
    const files = [
      { name: 'bomb.mc0', bytes: gzipSync(Buffer.alloc(64 << 20)), says: /^bomb\.mc0/ },
      { name: 'cut.fc0', bytes: fceux.subarray(0, fceux.length >> 1), says: /^cut\.fc0/ },
      {
        name: 'party.st0',
        bytes: fceux,
        says: /^party\.st0 is a save state of FCEUX, not of NESticle; choose its filter$/,
      },
      // Handed over by its path, as a file of holes: its 16 MiB are never read.
      { name: 'huge.fc0', size: (16 << 20) + 65, says: /^huge\.fc0 is larger than any save state/ },
    ];
    for (const file of files) {
      const path = join(scratch, file.name);
      if (file.size === undefined) {
        writeFileSync(path, file.bytes);
        await loadThroughInput(page, path);
      } else {
        writeFileSync(path, '');
        truncateSync(path, file.size);
        await chooseFiles(
          page,
          () => page.getByRole('button', { name: 'Load', exact: true }).click(),
          path,
        );
      }
      await page.waitForFunction(() => document.getElementById('failure').textContent !== '');
      assert.match(await page.getByRole('alert').textContent(), file.says);
      assert.equal(
        await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(),
        true,
      );
      await page.evaluate(() => {
        document.getElementById('failure').textContent = '';
      });
    }
    await closePage(opened);
  });

  // The second is refused while the first is open: the filter then opens the file refused, not
  // the one open.
  test('a file whose name tells no kind, or another kind, is opened once its filter is chosen', async () => {
    const opened = await openPage();
    const { page } = opened;
    const cases = [
      {
        name: 'party.bin',
        says: /^The name of party\.bin matches the pattern of no save-state kind \(.*\); choose its filter$/,
      },
      {
        name: 'party.st0',
        says: /^party\.st0 is a save state of FCEUX, not of NESticle; choose its filter$/,
      },
    ];
    for (const refused of cases) {
      await loadThroughInput(page, sample, refused.name);
      await page.waitForFunction(() => document.getElementById('failure').textContent !== '');
      assert.match(await page.getByRole('alert').textContent(), refused.says);
      assert.equal(
        await page.getByLabel('Filter').evaluate((f) => f === document.activeElement),
        true,
        `${refused.name}: the filter has the focus`,
      );
      await page.getByLabel('Filter').selectOption({ label: 'FCEUX Save State (*.fc*)' });
      await loaded(page, refused.name);
      assert.equal(
        await pagePanel(page, 1).getByLabel('Name', { exact: true }).inputValue(),
        shownByVazode(sample).characters[0].Name,
      );
    }
    await closePage(opened);
  });
});

// The page's own private file system stands in for the player's disk: its handles are the real
// File System Access API.
async function putFile(page, name, bytes) {
  await page.evaluate(
    async ({ name, data }) => {
      const folder = await navigator.storage.getDirectory();
      const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
      await writable.write(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
      await writable.close();
      window.picked = name;
    },
    { name, data: Buffer.from(bytes).toString('base64') },
  );
}

async function fileHolds(page, name) {
  const data = await page.evaluate(async (n) => {
    const file = await (await (await navigator.storage.getDirectory()).getFileHandle(n)).getFile();
    let text = '';
    for (const byte of new Uint8Array(await file.arrayBuffer())) text += String.fromCharCode(byte);
    return btoa(text);
  }, name);
  return Buffer.from(data, 'base64');
}

describe('saving into the same file', () => {
  for (const sampleName of ['party-fceux.fc0', 'party-nesticle.st0']) {
    test(`${sampleName}: the edit goes back into the file, and a file changed since is refused`, async () => {
      const file = states.find((f) => f.endsWith(sampleName));
      const kind = shownByVazode(file).kind;
      const opened = await openPage({ picker: 'private' });
      const { page } = opened;
      await putFile(page, sampleName, readFileSync(file));
      await page.getByRole('button', { name: 'Load', exact: true }).click();
      await loaded(page, sampleName);
      await makeEdits(page);
      await maxMoney(page);
      assert.equal(await clickAndHear(page, 'Save'), `Saved ${sampleName}`);
      const expected = (() => {
        const copy = join(scratch, `fs-${sampleName}`);
        copyFileSync(file, copy);
        execFileSync(vazode, ['set', copy, '--kind', kind, ...Assignments]);
        execFileSync(vazode, ['max-money', copy, '--kind', kind]);
        return readFileSync(copy);
      })();
      assert.ok(
        (await fileHolds(page, sampleName)).equals(expected),
        'the file holds what vazode writes',
      );

      // Another program writes the file; the page's next save must not undo that.
      const theirs = Buffer.from(expected);
      theirs[theirs.length - 1] ^= 0xff;
      await putFile(page, sampleName, theirs);
      const strength = (await showCharacter(page, 2)).getByLabel('Strength', { exact: true });
      await strength.fill('12');
      assert.equal(
        await clickAndHear(page, 'Save'),
        `The file ${sampleName} changed since it was loaded; load it again`,
      );
      assert.ok(
        (await fileHolds(page, sampleName)).equals(theirs),
        "the other program's bytes stay",
      );
      assert.equal(await strength.inputValue(), '12');
      await closePage(opened);
    });
  }

  // The browser's write is refused (a full disk, a file made read-only): the file keeps its bytes,
  // and the core did not take the change as written, so the next save finds the file as it opened
  // it and writes the whole change.
  test('a write that fails leaves the file and the edits as they were, and the next save writes them', async () => {
    const sampleName = 'party-fceux.fc0';
    const file = states.find((f) => f.endsWith(sampleName));
    const opened = await openPage({ picker: 'private' });
    const { page } = opened;
    await putFile(page, sampleName, readFileSync(file));
    await page.evaluate(() => {
      const create = FileSystemFileHandle.prototype.createWritable;
      FileSystemFileHandle.prototype.createWritable = async function createWritable(...args) {
        const writable = await create.apply(this, args);
        if (window.writesFail) {
          writable.write = () =>
            Promise.reject(new DOMException('There is no space left', 'QuotaExceededError'));
        }
        return writable;
      };
      window.writesFail = true;
    });
    await page.getByRole('button', { name: 'Load', exact: true }).click();
    await loaded(page, sampleName);
    await makeEdits(page);
    assert.equal(
      await clickAndHear(page, 'Save'),
      `Cannot save file ${sampleName}: There is no space left`,
    );
    assert.ok(
      (await fileHolds(page, sampleName)).equals(readFileSync(file)),
      'the file keeps its bytes',
    );
    assert.equal(await page.locator('#unsaved').isVisible(), true, 'the edits are still not saved');

    await page.evaluate(() => {
      window.writesFail = false;
    });
    assert.equal(await clickAndHear(page, 'Save'), `Saved ${sampleName}`);
    const copy = join(scratch, `fs-failed-${sampleName}`);
    copyFileSync(file, copy);
    execFileSync(vazode, ['set', copy, '--kind', shownByVazode(file).kind, ...Assignments]);
    assert.ok(
      (await fileHolds(page, sampleName)).equals(readFileSync(copy)),
      'the file holds what vazode writes',
    );
    assert.equal(await page.locator('#unsaved').isHidden(), true);
    await closePage(opened);
  });
});

// The table of inputs that the window, vazode and the page must end alike on (tests/faces/): each
// is typed into its box as one input, as a paste gives it, over the selected text, and saved into
// the file; vazode then shows what the file holds.
describe('the same input ends in the page as in every face', () => {
  const root = fileURLToPath(new URL('../../', import.meta.url));
  const table = JSON.parse(readFileSync(join(root, 'tests/faces/same-input.json'), 'utf8'));
  const name = basename(table.state);
  for (const input of table.cases) {
    test(input.name, async () => {
      const bytes = readFileSync(join(root, table.state));
      for (const [offset, value] of Object.entries(input.pokes ?? {}))
        bytes[Number(offset)] = value;
      const opened = await openPage({ picker: 'private' });
      const { page } = opened;
      await putFile(page, name, bytes);
      await page.getByRole('button', { name: 'Load', exact: true }).click();
      await loaded(page, name);
      assert.equal(await page.getByLabel('Filter').inputValue(), table.kind);
      await showCharacter(page, input.character);
      await page.locator(`#${input.field}${input.character}, #party${input.field}`).selectText();
      await page.keyboard.insertText(input.typed);
      // A box still showing what was read holds no edit: Save waits, and the file keeps its bytes.
      const unchanged = await page.getByRole('button', { name: 'Save', exact: true }).isDisabled();
      const said = unchanged ? '' : await clickAndHear(page, 'Save');
      const held = await fileHolds(page, name);
      const outcome = input.box ?? input.outcome;
      if (outcome.refused !== undefined) {
        assert.ok((await page.getByRole('alert').textContent()).includes(outcome.refused), said);
        assert.ok(held.equals(bytes), 'nothing is written');
      } else {
        if (unchanged) assert.ok(held.equals(bytes), 'nothing is written');
        else assert.equal(said, `Saved ${name}`);
        const saved = join(scratch, `same-input-${name}`);
        writeFileSync(saved, held);
        const shown = `${input.character}.${input.field}`;
        assert.equal(
          execFileSync(vazode, ['show', saved, '--kind', table.kind, shown], { encoding: 'utf8' }),
          `${shown}=${outcome.shows}\n`,
        );
        if (outcome.byte)
          assert.equal(
            held[outcome.byte.offset],
            outcome.byte.value,
            `byte ${outcome.byte.offset}`,
          );
      }
      await closePage(opened);
    });
  }
});

// Real emulator states hold values no box of the window would let a player type (a strength of
// 222 in a box of two): the page shows them as read, and a save with no edit hands back every
// byte as it was.
describe('a value wider than its box is shown as read and saved back unchanged', () => {
  const described = describedBySite();
  const limits = new Map(described.pageBoxes.map((box) => [box.field, box.typingLimit]));
  for (const file of states) {
    const expected = shownByVazode(file);
    const wide = expected.characters.flatMap((character) =>
      Object.entries(character)
        .filter(([field, value]) => limits.get(field) && String(value).length > limits.get(field))
        .map(([field, value]) => ({ id: `${field}${character.character}`, value: String(value) })),
    );
    if (wide.length === 0) continue;
    test(basename(file), async () => {
      const opened = await openPage();
      const { page } = opened;
      await loadThroughInput(page, file);
      await loaded(page, basename(file));
      for (const { id, value } of wide) {
        assert.equal(await page.locator(`#${id}`).inputValue(), value, id);
      }
      // Save waits for an edit; the core is still asked what a save with none writes.
      assert.equal(
        await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(),
        true,
      );
      await page.evaluate(() => {
        document.getElementById('cmdSave').disabled = false;
      });
      const saved = await saveDownloaded(page);
      assert.ok(saved.bytes.equals(readFileSync(file)), 'the save changed bytes');
      await closePage(opened);
    });
  }
});

describe('no edit is lost unseen', () => {
  const [first, second] = states.filter((f) => /party-(fceux|nesticle)/.test(f));

  test('opening another file asks first: Cancel keeps, Discard lets go, Save saves', async () => {
    const opened = await openPage();
    const { page } = opened;
    await loadThroughInput(page, first);
    await loaded(page, basename(first));
    const strength = (await showCharacter(page, 2)).getByLabel('Strength', { exact: true });
    await strength.fill('77');
    await page.locator('#unsaved').waitFor();

    const dialog = page.getByRole('dialog');
    await page.getByRole('button', { name: 'Load', exact: true }).click();
    await dialog.getByText(`Save changes to ${basename(first)}?`).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    assert.equal(await strength.inputValue(), '77');

    // Save: the download happens, then the other file may be chosen.
    const download = await downloadAfter(page, () =>
      page
        .getByRole('button', { name: 'Load', exact: true })
        .click()
        .then(() => dialog.getByRole('button', { name: 'Save' }).click()),
    );
    assert.equal(download.name, basename(first));
    await page.evaluate(() => document.getElementById('cbFilter').focus());

    await strength.fill('78');
    await chooseFiles(
      page,
      () =>
        page
          .getByRole('button', { name: 'Load', exact: true })
          .click()
          .then(() => dialog.getByRole('button', { name: 'Discard' }).click()),
      second,
    );
    await loaded(page, basename(second));

    // A file dropped on the page asks the same, then opens.
    await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('79');
    await dropFile(page, first);
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await loaded(page, basename(first));
    await closePage(opened);
  });

  // The page asks the browser to confirm closing while an edit is unsaved, and only then. (The
  // browser's own prompt is its business, and driving it has crashed headless Chromium here.)
  test('closing the page with an edit asks first, and without one does not', async () => {
    const opened = await openPage();
    const { page } = opened;
    const closingIsHeld = () =>
      page.evaluate(() => {
        const closing = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(closing);
        return closing.defaultPrevented;
      });
    await loadThroughInput(page, first);
    await loaded(page, basename(first));
    assert.equal(await closingIsHeld(), false, 'nothing edited');
    await (await showCharacter(page, 1)).getByLabel('Agility', { exact: true }).fill('3');
    assert.equal(await closingIsHeld(), true, 'an edit not saved');
    await saveDownloaded(page);
    assert.equal(await closingIsHeld(), false, 'saved');
    await maxMoney(page);
    assert.equal(await closingIsHeld(), true, 'a quick action not saved');
    await closePage(opened);
  });
});

describe('the page itself', () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));

  test('it allows only its own origin, and is served so', async () => {
    const opened = await openPage();
    assert.equal(opened.response.headers()['content-security-policy'], Policy);
    const meta = await opened.page
      .locator('meta[http-equiv="Content-Security-Policy"]')
      .getAttribute('content');
    assert.ok(meta.includes("default-src 'self'") && meta.includes("'wasm-unsafe-eval'"));
    await closePage(opened);
  });

  test('an accessibility check finds no serious or critical violation', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await page.evaluate(axeSource);
    for (let character = 1; character <= 4; ++character) {
      await showCharacter(page, character);
      const { violations } = await page.evaluate(() => window.axe.run());
      const grave = violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
      assert.deepEqual(grave, [], `character ${character}`);
    }
    await closePage(opened);
  });

  test('the keyboard alone reaches every control and switches the pages', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await page.locator('#Str1').fill('50'); // Save takes the focus once there is an edit
    await page.locator('body').focus();
    const reached = new Set();
    for (let step = 0; step < 80; ++step) {
      await page.keyboard.press('Tab');
      reached.add(
        await page.evaluate(() => document.activeElement.id || document.activeElement.textContent),
      );
    }
    for (const id of [
      'cmdLoad',
      'cmdSave',
      'cbFilter',
      'partyMoney',
      'tab1',
      'Name1',
      'Job1',
      'Str1',
      'optFront1',
      'RHand1',
      'Lv8MaxMP1',
      'Restore Status',
      'Max Money',
    ]) {
      assert.ok(reached.has(id), `${id} is reached with Tab`);
    }
    await page.locator('#tab1').focus();
    for (const [key, shown] of [
      ['ArrowRight', 2],
      ['End', 4],
      ['ArrowRight', 1],
      ['ArrowLeft', 4],
      ['Home', 1],
    ]) {
      await page.keyboard.press(key);
      assert.equal(
        await pagePanel(page, shown).isVisible(),
        true,
        `${key} shows character ${shown}`,
      );
      assert.equal(await page.evaluate(() => document.activeElement.id), `tab${shown}`);
    }
    await closePage(opened);
  });
});

// The core works on a thread of its own: a file it takes long over (a gzip bomb, inflated up to
// the core's limit before it is refused) neither holds the page nor lets one of the player's acts
// run into another.
describe("the core off the page's thread", () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));

  function vazodeDoes(assignments, quickAction = null) {
    const copy = join(scratch, `thread-${basename(sample)}`);
    copyFileSync(sample, copy);
    execFileSync(vazode, ['set', copy, '--kind', 'fceux', ...assignments]);
    if (quickAction) execFileSync(vazode, [quickAction, copy, '--kind', 'fceux']);
    return readFileSync(copy);
  }

  // A slow phone's core: its thread spends half a second more on opening a file of this name. A
  // fast machine's core refuses the bomb in some 130 ms, before the working word is due (150 ms).
  // Its listener comes before the core's own, which would otherwise answer first.
  const slowerAt = (name) => async (context) => {
    await context.route(/\/core-worker\.[0-9a-f]{10}\.js$/, async (route) => {
      const response = await route.fetch();
      const slower = `self.addEventListener('message', ({ data }) => {
        if (data.call === 'openState' && data.args[0] === ${JSON.stringify(name)})
          for (const until = Date.now() + 500; Date.now() < until; );
      });`;
      await route.fulfill({ response, body: `${slower}\n${await response.text()}` });
    });
  };

  // Keys are pressed until the refusal shows; the page notes, at each key it takes, what its
  // working word said, and every word the word took.
  test('the page takes keys while the core refuses a gzip bomb, and says it is working until the refusal', async () => {
    const opened = await openedWith(sample, { routes: slowerAt('slow.mc0') });
    const { page } = opened;
    await page.evaluate(() => {
      const working = document.getElementById('working');
      window.heard = { keys: [], words: [] };
      document.addEventListener('keydown', () => window.heard.keys.push(working.textContent), true);
      new MutationObserver(() => window.heard.words.push(working.textContent)).observe(working, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    const bomb = join(scratch, 'slow.mc0');
    writeFileSync(bomb, gzipSync(Buffer.alloc(64 << 20)));
    await loadThroughInput(page, bomb);
    await page.locator('#tab1').focus();
    let presses = 0;
    while ((await page.locator('#failure').textContent()) === '') {
      await page.keyboard.press('ArrowRight');
      ++presses;
    }
    assert.match(
      await page.getByRole('alert').textContent(),
      /^slow\.mc0 is a damaged Mednafen save state: /,
    );
    const heard = await page.evaluate(() => window.heard);
    assert.ok(
      heard.keys.some((word) => word !== ''),
      `a key was taken while the core worked (${heard.keys.length} keys)`,
    );
    assert.deepEqual(
      heard.words.filter((word, at) => word !== heard.words[at - 1]),
      ['Working on the file…', ''],
      'the word shows, then clears once the core has answered',
    );
    assert.equal(
      await pagePanel(page, (presses % 4) + 1).isVisible(),
      true,
      `every one of ${presses} keys switched the pages`,
    );
    assert.equal(
      await page.locator('#fileName').textContent(),
      basename(sample),
      'the open state stays',
    );
    await closePage(opened);
  });

  test('a quick action clicked while a save waits for the core runs after it, and both reach the file', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('99');
    const saved = await downloadAfter(page, () =>
      page.evaluate(() => {
        document.getElementById('cmdSave').click();
        [...document.querySelectorAll('button')]
          .find((button) => button.textContent === 'Max Money')
          .click();
      }),
    );
    assert.ok(saved.bytes.equals(vazodeDoes(['2.Str=99'])), 'the save holds the edit, and only it');
    await page.getByRole('status').filter({ hasText: 'Money has been maxed' }).waitFor();
    assert.equal(
      await page.locator('#unsaved').isVisible(),
      true,
      'the quick action is not saved yet',
    );
    const again = await saveDownloaded(page);
    assert.ok(
      again.bytes.equals(vazodeDoes(['2.Str=99'], 'max-money')),
      'the next save holds both',
    );
    await closePage(opened);
  });

  test('a value typed while a save is under way stays in its box, still to save', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await page.locator('#Str1').fill('99');
    // Typed as the download is handed over: the save has taken the edits, the core has yet to
    // take them as written.
    const saved = await downloadAfter(page, () =>
      page.evaluate(() => {
        document.addEventListener(
          'click',
          function typeOnce({ target }) {
            if (!target.matches('a[download]')) return;
            document.removeEventListener('click', typeOnce, true);
            const agility = document.getElementById('Agi1');
            agility.value = '7';
            agility.dispatchEvent(new Event('input', { bubbles: true }));
          },
          true,
        );
        document.getElementById('cmdSave').click();
      }),
    );
    assert.ok(
      saved.bytes.equals(vazodeDoes(['1.Str=99'])),
      'the save holds what was typed before it',
    );
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    assert.equal(await page.locator('#Agi1').inputValue(), '7');
    assert.equal(
      await page.locator('#unsaved').isVisible(),
      true,
      'the value typed meanwhile is not saved yet',
    );
    const again = await saveDownloaded(page);
    assert.ok(again.bytes.equals(vazodeDoes(['1.Str=99', '1.Agi=7'])), 'the next save holds it');
    await closePage(opened);
  });
});

describe('installed and offline', () => {
  const sampleName = 'party-fceux.fc0';
  const sample = states.find((f) => f.endsWith(sampleName));
  const strengthAssignment = ['2.Str=99'];

  // A site of its own origin, so that its worker and cache are the test's alone; from a copy of
  // the built folder when the test changes what is served.
  async function ownSite(folder = site) {
    const server = await serve(folder, 0);
    return { server, at: `http://127.0.0.1:${server.address().port}` };
  }

  async function stop(server) {
    await new Promise((r) => {
      server.close(r);
      server.closeAllConnections?.();
    });
  }

  // The page once its worker controls it: the first visit's worker takes it without a reload.
  async function controlled(page) {
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((r) =>
          navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }),
        );
      }
    });
  }

  // A page of a server of its own over the site, or a copy of it in the scratch folder COPY, once
  // its worker controls it; the page shows no error, and the server is stopped whatever happens.
  async function onOwnSite(copy, act) {
    const folder = copy ? join(scratch, copy) : site;
    if (copy) cpSync(site, folder, { recursive: true });
    const { server, at } = await ownSite(folder);
    try {
      const opened = await openPage({ at });
      await controlled(opened.page);
      await act({ page: opened.page, server, at, folder });
      await opened.context.close();
      assert.deepEqual(opened.watched.errors, []);
    } finally {
      await stop(server);
    }
  }

  function keptFiles(page) {
    return page.evaluate(async () => {
      const names = await caches.keys();
      const kept = {};
      for (const name of names) {
        kept[name] = (await (await caches.open(name)).keys())
          .map((r) => new URL(r.url).pathname)
          .sort();
      }
      return kept;
    });
  }

  function versionServed(folder) {
    return readFileSync(join(folder, 'sw.js'), 'utf8').match(/"version":"([0-9a-f]+)"/)[1];
  }

  function vazodeSets(assignments) {
    const copy = join(scratch, `offline-${sampleName}`);
    copyFileSync(sample, copy);
    execFileSync(vazode, ['set', copy, '--kind', shownByVazode(sample).kind, ...assignments]);
    return readFileSync(copy);
  }

  async function editAndDownload(page) {
    await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('99');
    return saveDownloaded(page);
  }

  test('the first visit keeps every file; with the server gone the page reloads, opens and edits a state', async () => {
    const { server, at } = await ownSite();
    const opened = await openPage({ at });
    const { page } = opened;
    await controlled(page);
    // "/" and "/index.html" are one page, kept once.
    const everyFile = [
      '/',
      ...readdirSync(site)
        .filter((n) => n !== 'sw.js' && n !== 'index.html')
        .map((n) => `/${n}`),
    ].sort();
    assert.deepEqual(await keptFiles(page), {
      [`velmora-vazode-${versionServed(site)}`]: everyFile,
    });
    assert.equal(
      await page.locator('#updateNotice').count(),
      0,
      'the first worker is no new build',
    );

    await stop(server);
    for (const path of ['/', '/index.html']) {
      await page.goto(`${at}${path}`);
      await page.waitForSelector('body[data-ready="true"]');
    }
    await loadThroughInput(page, sample);
    await loaded(page, sampleName);
    const saved = await editAndDownload(page);
    assert.ok(
      saved.bytes.equals(vazodeSets(strengthAssignment)),
      'the page and vazode wrote other bytes',
    );
    await opened.context.close();
    assert.deepEqual(opened.watched.errors, []);
  });

  // The first visit downloads each file once: the worker takes the page's files from the browser's
  // cache and asks again only for a name without a hash (a 304) and for what the page itself does
  // not load (its worker, manifest and icons).
  test('the first visit sends little more than the page alone needs', async () => {
    const sent = {};
    for (const [visit, serviceWorkers] of [
      ['alone', 'block'],
      ['with its worker', 'allow'],
    ]) {
      const { server, at } = await ownSite();
      try {
        const opened = await openPage({ at, device: { serviceWorkers } });
        if (serviceWorkers === 'allow') await controlled(opened.page);
        else await opened.page.waitForLoadState('networkidle');
        sent[visit] = server.bytesSent();
        await opened.context.close();
        assert.deepEqual(opened.watched.errors, []);
      } finally {
        await stop(server);
      }
    }
    assert.ok(
      sent['with its worker'] <= 1.1 * sent.alone,
      `${sent['with its worker']} bytes sent on a first visit, ${sent.alone} needed`,
    );
  });

  // A network that neither fails nor answers, or whose answer starts and never ends: what was kept
  // answers, without the network being waited for (bench/web.mjs times it).
  for (const [answering, answers] of [
    ['never', 'nothing'],
    ['headers', 'only its headers'],
  ]) {
    test(`a reload over a connection that answers ${answers} is served from the kept files`, () =>
      onOwnSite(null, async ({ page, server, at }) => {
        server.answering = answering;
        const asked = [];
        server.on('request', (request) => asked.push(new URL(request.url, at).pathname));
        await page.reload();
        await page.waitForSelector('body[data-ready="true"]');
        await loadThroughInput(page, sample);
        await loaded(page, sampleName);
        assert.ok(asked.includes('/'), 'the kept page is checked with the network behind it');
      }));
  }

  // The page is answered from what was kept before the network is asked, so a new build is found by
  // the browser's own check of the worker on a reload, with no update() of the page's.
  test('a reload answered from the kept files still finds a new build and offers it', () =>
    onOwnSite('site-reloaded', async ({ page, folder }) => {
      const next = 'e'.repeat(16);
      writeFileSync(
        join(folder, 'sw.js'),
        readFileSync(join(folder, 'sw.js'), 'utf8').replace(
          `"version":"${versionServed(folder)}"`,
          `"version":"${next}"`,
        ),
      );
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]');
      await page
        .getByRole('status')
        .filter({ hasText: 'A new version of the page is ready' })
        .waitFor();
      await page.waitForFunction((name) => caches.has(name), `velmora-vazode-${next}`);
    }));

  // Behind a kept name without a hash the network is asked again: a copy that names only this
  // build's files replaces the kept one; a copy that names another build's files is that build's,
  // kept by its worker, never under this build's files, and the browser is asked for that worker.
  test("a kept page is refreshed by its own build's copy and never by another build's", () =>
    onOwnSite('site-refreshed', async ({ page, server, folder }) => {
      const built = readFileSync(join(site, 'index.html'), 'utf8');
      const style = servedName('style.css');
      const keptPage = () => page.evaluate(async () => (await caches.match('./')).text());
      const cases = [
        { name: "its own build's", served: `${built}<!-- served again -->\n`, refreshes: true },
        {
          name: "another build's",
          served: built.replace(style, 'style.0123456789.css'),
          refreshes: false,
        },
      ];
      let kept = built;
      for (const c of cases) {
        writeFileSync(join(folder, 'index.html'), c.served);
        const askedForWorker = new Promise((resolve) =>
          server.on('request', (request) => {
            if (request.url === '/sw.js') resolve();
          }),
        );
        // A fetch of the page's, not a navigation, after which the browser would look for a new
        // worker of its own accord.
        assert.equal(
          await page.evaluate(async () => (await fetch('./')).text()),
          kept,
          `${c.name}: the kept copy answers`,
        );
        if (c.refreshes) {
          await page.waitForFunction(
            async (text) => (await (await caches.match('./')).text()) === text,
            c.served,
          );
          kept = c.served;
        } else {
          // Bounded as Playwright bounds its own waits, so that a page kept in spite of it fails.
          await Promise.race([
            askedForWorker,
            new Promise((resolve, reject) =>
              setTimeout(
                reject,
                30000,
                new Error(`${c.name}: the browser was never asked for the new build's worker`),
              ).unref(),
            ),
          ]);
          assert.equal(await keptPage(), kept, `${c.name}: the kept page stays`);
        }
      }
    }));

  test('a new build replaces the kept files and is offered for a reload once nothing is unsaved', () =>
    onOwnSite('site-next', async ({ page, folder }) => {
      await loadThroughInput(page, sample);
      await loaded(page, sampleName);
      await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('99');

      const next = 'f'.repeat(16);
      writeFileSync(
        join(folder, 'sw.js'),
        readFileSync(join(folder, 'sw.js'), 'utf8').replace(
          `"version":"${versionServed(folder)}"`,
          `"version":"${next}"`,
        ),
      );
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      const notice = page
        .getByRole('status')
        .filter({ hasText: 'A new version of the page is ready' });
      await page.waitForSelector('#updateNotice', { state: 'attached' });
      assert.equal(await notice.isVisible(), false, 'not offered over an unsaved edit');
      await page.evaluate(async () => {
        const { active } = await navigator.serviceWorker.getRegistration();
        if (active.state !== 'activated') {
          await new Promise((r) => active.addEventListener('statechange', r, { once: true }));
        }
      });
      assert.deepEqual(
        Object.keys(await keptFiles(page)),
        [`velmora-vazode-${next}`],
        'the old files are let go',
      );

      const saved = await saveDownloaded(page);
      assert.ok(saved.bytes.equals(vazodeSets(strengthAssignment)));
      await notice.waitFor();
      await page.evaluate(axeSource);
      const { violations } = await page.evaluate(() => window.axe.run('#updateNotice'));
      assert.deepEqual(
        violations
          .filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => v.id),
        [],
      );
      await notice.getByRole('button', { name: 'Reload' }).click();
      await page.waitForSelector('body[data-ready="true"]');
      assert.equal(
        await page.locator('#fileName').textContent(),
        'Drop a save state here, or click Load.',
      );
      assert.equal(await page.locator('#updateNotice').count(), 0);
      assert.match(
        await page.evaluate(() => navigator.serviceWorker.controller.scriptURL),
        /\/sw\.js$/,
      );
    }));

  // The test's own contexts are off the record, where Chromium installs nothing, so the page is
  // opened in the browser's own profile through its DevTools protocol.
  async function inOwnProfile(url) {
    const cdp = await browser.newBrowserCDPSession();
    const { targetId } = await cdp.send('Target.createTarget', { url });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: false });
    let last = 0;
    const answers = new Map();
    cdp.on('Target.receivedMessageFromTarget', (event) => {
      const message = JSON.parse(event.message);
      answers.get(message.id)?.(message);
      answers.delete(message.id);
    });
    const send = (method, params = {}) =>
      new Promise((resolve, reject) => {
        const id = ++last;
        answers.set(id, (m) =>
          m.error ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result),
        );
        cdp
          .send('Target.sendMessageToTarget', {
            sessionId,
            message: JSON.stringify({ id, method, params }),
          })
          .catch(reject);
      });
    const close = async () => {
      await cdp.send('Target.closeTarget', { targetId });
      await cdp.detach();
    };
    return { send, close };
  }

  test(
    'Chromium finds it installable, opening every kind of state the tests hold',
    { skip: !inChromium && "asked through Chromium's own DevTools protocol" },
    async () => {
      const page = await inOwnProfile(`${origin}/`);
      try {
        // Asked again while the page is still being navigated to, its document not yet there.
        const ready = () =>
          page
            .send('Runtime.evaluate', { expression: "document.body?.dataset.ready === 'true'" })
            .then(
              (answer) => answer.result.value === true,
              () => false,
            );
        while (!(await ready())) await new Promise((r) => setTimeout(r, 100));
        const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        const manifest = await page.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        assert.equal(manifest.manifest.name, 'Velmora Vazode');
        assert.equal(manifest.manifest.display, 'kStandalone');
        // An SVG alone would pass Chromium's check; the PNGs are what other systems install from.
        const icons = manifest.manifest.icons.filter((icon) => icon.type === 'image/png');
        assert.deepEqual(
          icons.map((icon) => icon.sizes),
          ['192x192', '512x512'],
        );
        for (const icon of icons) {
          const answer = await fetch(icon.url);
          assert.equal(answer.headers.get('content-type'), 'image/png', icon.url);
          const bytes = Buffer.from(await answer.arrayBuffer());
          assert.equal(bytes.toString('latin1', 1, 4), 'PNG', icon.url);
          assert.equal(`${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`, icon.sizes, icon.url);
        }
        const extensions = JSON.parse(manifest.data).file_handlers.flatMap((handler) =>
          Object.values(handler.accept).flat(),
        );
        for (const file of states) {
          assert.ok(
            extensions.some((e) => basename(file).endsWith(e)),
            `${basename(file)} is handed to the page`,
          );
        }
        for (const name of ['build.stderr', 'notes.st', 'party.fc', 'party.state.bak']) {
          assert.ok(!extensions.some((e) => name.endsWith(e)), `${name} is no state`);
        }
      } finally {
        await page.close();
      }
    },
  );

  test('a state the system hands over opens and is saved back into the same file', async () => {
    const opened = await openPage({
      init: () => {
        const queue = {
          setConsumer: (consumer) => {
            window.launchConsumer = consumer;
          },
        };
        Object.defineProperty(window, 'launchQueue', { value: queue, configurable: true });
      },
    });
    const { page } = opened;
    await putFile(page, sampleName, readFileSync(sample));
    await page.evaluate(async (name) => {
      const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
      window.launchConsumer({ files: [handle] });
    }, sampleName);
    await loaded(page, sampleName);
    await (await showCharacter(page, 2)).getByLabel('Strength', { exact: true }).fill('99');
    assert.equal(await clickAndHear(page, 'Save'), `Saved ${sampleName}`);
    assert.ok(
      (await fileHolds(page, sampleName)).equals(vazodeSets(strengthAssignment)),
      'the handed file holds what vazode writes',
    );
    await closePage(opened);
  });
});

describe('a layout for every width', () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));
  const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
  const widths = [
    {
      width: 320,
      device: { viewport: { width: 320, height: 640 }, hasTouch: true, isMobile: true },
    },
    { width: 390, device: phone },
    { width: 768, device: { viewport: { width: 768, height: 1024 } } },
    { width: 1280, device: { viewport: { width: 1280, height: 800 } } },
  ];
  // Every control of the first page, with where it stands, whether it is the element found at its
  // middle once scrolled to, and its name as a screen reader reads it.
  const controls = (page) =>
    page.evaluate(async () => {
      const found = [];
      const all = document.querySelectorAll('button, input:not([hidden]), select');
      for (const control of all) {
        if (control.closest('[hidden], dialog')) continue;
        control.scrollIntoView({ block: 'center', inline: 'center' });
        await new Promise(requestAnimationFrame);
        const box = control.getBoundingClientRect();
        const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        const name =
          control.getAttribute('aria-label') ||
          [...(control.labels ?? [])]
            .map((l) => l.textContent)
            .join(' ')
            .trim() ||
          control.textContent.trim();
        found.push({
          id: control.id || name,
          left: box.left + scrollX,
          right: box.right + scrollX,
          width: box.width,
          height: box.height,
          reached:
            top === control ||
            control.contains(top) ||
            (top?.tagName === 'LABEL' && top.control === control),
          name,
          fontSize: getComputedStyle(control).fontSize,
          tag: control.tagName,
          type: control.type,
        });
      }
      return found;
    });
  for (const { width, device } of widths) {
    test(`${width} px: nothing runs past the screen, and every control is reachable and named`, async () => {
      const opened = await openedWith(sample, { device });
      const { page } = opened;
      const [scrollWidth, innerWidth] = await page.evaluate(() => [
        document.documentElement.scrollWidth,
        innerWidth,
      ]);
      // A phone widens its layout to what overflows, so the page is held to the screen's own width.
      assert.ok(
        scrollWidth <= innerWidth && innerWidth === width,
        `the page is ${scrollWidth} px wide in ${innerWidth}`,
      );
      // The emulators' list fits as well, rather than scrolling in its own box; where its columns
      // would not fit, each cell stands on a line of its own, named by its column's heading.
      const list = await page.evaluate(() => {
        const box = document.querySelector('.emulators .scroll');
        const cell = document.querySelector('#emulators tbody td + td');
        const named = getComputedStyle(cell, '::before').content;
        return {
          overflow: box.scrollWidth - box.clientWidth,
          lines: getComputedStyle(cell).display === 'block' && !['none', 'normal'].includes(named),
        };
      });
      assert.deepEqual(list, { overflow: 0, lines: width < 600 });
      const found = await controls(page);
      assert.ok(found.length > 40, `${found.length} controls are found`);
      for (const control of found) {
        assert.ok(
          control.left >= 0 && control.right <= width,
          `${control.id} stands inside the screen`,
        );
        assert.ok(
          control.width > 0 && control.height > 0 && control.reached,
          `${control.id} is visible, not covered`,
        );
        assert.notEqual(control.name, '', `${control.id} has a name`);
      }
      await closePage(opened);
    });
  }

  // Firefox takes the pointer for a finger for a whole browser, not for one page's context.
  let fingerBrowser = null;
  after(() => fingerBrowser?.end());

  test('on a phone every button and box takes a finger, with 16 px text', async () => {
    if (!inChromium) fingerBrowser = await startBrowser(engine, { coarsePointer: true });
    const opened = await openedWith(sample, { device: phone, within: fingerBrowser?.browser });
    const { page } = opened;
    for (const control of await controls(page)) {
      assert.ok(control.height >= 44, `${control.id} is ${control.height} px tall`);
      if (control.tag !== 'BUTTON' && control.type !== 'radio')
        assert.equal(control.fontSize, '16px', control.id);
    }
    await closePage(opened);
  });

  // Each MP box keeps its caption as its name, and stands under the heading of its column.
  test('on a phone the MP boxes are a table of the levels, current and maximum', async () => {
    const opened = await openedWith(sample, { device: phone });
    const { page } = opened;
    const panel = pagePanel(page, 1);
    for (const heading of ['Current', 'Maximum']) {
      assert.equal(
        await panel.getByRole('columnheader', { name: heading }).isVisible(),
        true,
        heading,
      );
    }
    for (const level of [1, 3, 8]) {
      for (const [which, heading] of [
        ['current', 'Current'],
        ['maximum', 'Maximum'],
      ]) {
        const box = panel.getByRole('textbox', { name: `Lv. ${level} ${which} MP`, exact: true });
        const under = await box.evaluate((input) => {
          const cell = input.closest('td');
          return cell.closest('table').tHead.rows[0].cells[cell.cellIndex].textContent;
        });
        assert.equal(under, heading, `Lv. ${level} ${which} MP`);
      }
    }
    const rows = await panel.getByRole('table').getByRole('row').count();
    assert.equal(rows, 9, 'a heading row and a row a level');
    await closePage(opened);
  });
});

describe("a phone player's view", () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));
  const screens = [
    { width: 320, height: 568 },
    { width: 390, height: 844 },
  ];
  const fingerOn = (screen) =>
    inChromium ? { viewport: screen, hasTouch: true, isMobile: true } : { viewport: screen };

  // The refusal's words and the box stand together in the upper half of the screen, above where
  // an on-screen keyboard rises, whatever page the box is on and however far down.
  for (const screen of screens) {
    test(`${screen.width}×${screen.height}: a refusal stands beside its box, where the player looks`, async () => {
      const opened = await openedWith(sample, { device: fingerOn(screen) });
      const { page } = opened;
      const cases = [
        {
          character: 3,
          label: 'Lv. 8 maximum MP',
          text: 'x',
          says: /^Character 3, Lv\. 8 maximum MP: /,
        },
        {
          character: 2,
          label: 'Level',
          text: '0',
          says: /^Character 2, Level: '0' is out of range/,
        },
        { party: true, label: 'Money', text: '-1', says: /^Money: / },
      ];
      for (const refused of cases) {
        const { control, before } = await saveRefused(page, refused);
        assert.match(await page.getByRole('alert').textContent(), refused.says);
        await page.waitForTimeout(100); // a phone may still be scrolling to the focused box
        const [words, box, height] = await page.evaluate(() => [
          document.getElementById('failure').getBoundingClientRect().toJSON(),
          document.activeElement.getBoundingClientRect().toJSON(),
          innerHeight,
        ]);
        for (const [what, rect] of [
          ['the refusal', words],
          ['the box', box],
        ]) {
          assert.ok(
            rect.top >= 0 && rect.bottom <= height / 2,
            `${refused.label}: ${what} stands at ${rect.top}-${rect.bottom} of ${height} px`,
          );
        }
        assert.ok(
          words.bottom <= box.top + 1,
          `${refused.label}: the words stand just above the box`,
        );
        await control.fill(before);
      }
      await closePage(opened);
    });
  }

  // Nothing moves once the page has shown: the controls are built before the first paint.
  // (Firefox reports no layout shifts.)
  test('the page does not move while it loads, and describes itself', async () => {
    for (const device of [
      fingerOn({ width: 320, height: 568 }),
      { viewport: { width: 1280, height: 800 } },
    ]) {
      const opened = await openPage({
        device,
        init: () => {
          window.shifted = 0;
          new PerformanceObserver((seen) => {
            for (const shift of seen.getEntries())
              if (!shift.hadRecentInput) window.shifted += shift.value;
          }).observe({ type: 'layout-shift', buffered: true });
        },
      });
      const { page } = opened;
      await page.waitForTimeout(500);
      if (inChromium) {
        const shifted = await page.evaluate(() => window.shifted);
        assert.ok(shifted < 0.1, `${device.viewport.width} px: the layout shifted by ${shifted}`);
      }
      assert.match(
        await page.locator('meta[name="description"]').getAttribute('content'),
        /save state/,
      );
      await closePage(opened);
    }
  });

  // A tap on a list's box opens its list, which takes the room the screen has and shows the
  // entry the box stands for. (Firefox's driver taps no touch screen.)
  test('a tap opens a list that fills the screen at its entry', async () => {
    if (!inChromium) return;
    const opened = await openedWith(sample, { device: fingerOn({ width: 390, height: 844 }) });
    const { page } = opened;
    for (const id of ['Job1', 'Body1']) {
      const shown = await page.locator(`#${id}`).inputValue();
      await page.locator(`#${id}`).tap();
      const list = page.locator(`#${id}Options`);
      await list.waitFor();
      const [listed, height] = await list.evaluate((ul) => [
        ul.getBoundingClientRect().toJSON(),
        innerHeight,
      ]);
      const options = await list.getByRole('option').count();
      if (options > 20)
        assert.ok(
          listed.height >= height / 2,
          `${id}: the list takes ${listed.height} of ${height} px`,
        );
      assert.ok(listed.bottom <= height, `${id}: the list ends on the screen`);
      const entry = await list.locator('[aria-selected="true"]').evaluate((li) => {
        const [of, within] = [li.getBoundingClientRect(), li.parentElement.getBoundingClientRect()];
        return {
          text: li.firstChild.textContent,
          inside: of.top >= within.top && of.bottom <= within.bottom,
        };
      });
      assert.equal(entry.text, shown, id);
      assert.ok(entry.inside, `${id}: the entry shown is in view`);
      await page.keyboard.press('Escape');
    }
    assert.equal(await page.locator('#fileName').textContent(), basename(sample));
    await closePage(opened);
  });

  // Firefox takes the pointer for a finger for a whole browser, not for one page's context.
  let fingerBrowser = null;
  after(() => fingerBrowser?.end());

  test("on a touch screen the page speaks of taps, and an entry's byte stays a word of its own", async () => {
    if (!inChromium) fingerBrowser = await startBrowser(engine, { coarsePointer: true });
    const opened = await openPage({
      device: fingerOn({ width: 390, height: 844 }),
      within: fingerBrowser?.browser,
    });
    const { page } = opened;
    assert.equal(await page.locator('#fileName').textContent(), 'Tap Load to open a save state.');
    await loadThroughInput(page, sample);
    await loaded(page, basename(sample));
    await page.locator('#Body1').fill('Soft');
    const soft = page.locator('#Body1Options').getByRole('option', { name: /^Soft / });
    assert.equal(await soft.count(), 2, 'Soft stands twice');
    for (const option of await soft.all()) {
      assert.match(await option.evaluate((li) => li.innerText), /^Soft\s+byte 0x[0-9A-F]{2}$/);
    }
    await closePage(opened);
  });
});

describe('small things a player meets', () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));

  // A name that turns text around, or holds a control character, is shown as vazode writes it,
  // isolated from the page's words around it; the title writes the turning mark out.
  test("a file's name is isolated and written as vazode writes it", async () => {
    const name = 'party\u202e\u0007.fc0';
    const written = 'party\u202e\\x07.fc0';
    const opened = await openPage();
    const { page } = opened;
    await loadThroughInput(page, sample, name);
    await loaded(page, written);
    assert.equal(await page.locator('#fileName > bdi').textContent(), written);
    assert.equal(await page.title(), 'party\\u202e\\x07.fc0 - Velmora Vazode');
    await page.locator('#Str1').fill('50');
    await saveDownloaded(page);
    assert.equal(await page.locator('#message > bdi').first().textContent(), written);
    assert.ok(
      (await page.locator('#message').textContent()).startsWith(`${written} was downloaded`),
    );
    await closePage(opened);
  });

  // Discard gives the edits and the quick actions up at once, though the next file is refused.
  test('Discard discards, whatever becomes of the next file', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    const strength = page.locator('#Str1');
    const read = await strength.inputValue();
    await strength.fill('66');
    await page.getByRole('button', { name: 'Max Money', exact: true }).click();
    const cut = join(scratch, 'cut.fc0');
    writeFileSync(cut, readFileSync(sample).subarray(0, 100));
    await chooseFiles(
      page,
      () =>
        page
          .getByRole('button', { name: 'Load', exact: true })
          .click()
          .then(() => page.getByRole('dialog').getByRole('button', { name: 'Discard' }).click()),
      cut,
    );
    await page.waitForFunction(() => document.getElementById('failure').textContent !== '');
    assert.equal(await strength.inputValue(), read);
    assert.equal(
      await page.locator('#partyMoney').inputValue(),
      String(shownByVazode(sample).party.Money),
    );
    assert.equal(await page.locator('#unsaved').isHidden(), true);
    assert.equal(await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(), true);
    await closePage(opened);
  });

  test('a filter that does not fit the open state is refused as the filter then shows', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await page.getByLabel('Filter').selectOption('nesticle');
    await page.waitForFunction(() => document.getElementById('failure').textContent !== '');
    assert.equal(
      await page.getByRole('alert').textContent(),
      'party-fceux.fc0 is a save state of FCEUX, not of NESticle; it stays open as a state of FCEUX',
    );
    assert.equal(await page.getByLabel('Filter').inputValue(), 'fceux');
    await closePage(opened);
  });

  // WCAG 2.2's target size for a mouse, and no room kept for a status with nothing to say.
  test("every box takes a mouse's 24 px, and an empty status takes no room", async () => {
    for (const width of [320, 390, 1280]) {
      const opened = await openedWith(sample, { device: { viewport: { width, height: 800 } } });
      const { page } = opened;
      const small = await page.evaluate(() =>
        [...document.querySelectorAll('#tabCharacter1 input[type="text"], #partyFields input')]
          .map((input) => ({ id: input.id, ...input.getBoundingClientRect().toJSON() }))
          .filter((box) => box.width < 24 || box.height < 24)
          .map((box) => `${box.id} ${box.width}×${box.height}`),
      );
      assert.deepEqual(small, [], `${width} px`);
      const empty = await page.evaluate(() =>
        ['message', 'failure'].map((id) => {
          document.getElementById(id).replaceChildren();
          return document.getElementById(id).getBoundingClientRect().height;
        }),
      );
      assert.deepEqual(empty, [0, 0], `${width} px`);
      await closePage(opened);
    }
  });
});

describe('bearings for a new player', () => {
  const sample = states.find((f) => f.endsWith('party-fceux.fc0'));
  const described = describedBySite();
  const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
  const extensions = Object.values(manifest.file_handlers[0].accept);

  test('the page lists every emulator, its files and where it keeps its states', async () => {
    const opened = await openPage();
    const { page } = opened;
    const rows = await page
      .locator('#emulators tbody tr')
      .evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.textContent)));
    const kindOf = (emulator) => described.kinds.find((kind) => kind.name === emulator.kind);
    assert.deepEqual(
      rows,
      described.emulators.map((emulator) => [
        emulator.name,
        kindOf(emulator).pattern,
        kindOf(emulator).filterName,
        emulator.found,
      ]),
    );
    const shown = Object.fromEntries(rows.map((row) => [row[0], row[3]]));
    assert.equal(shown.FCEUX, '~/.fceux/fcs/');
    assert.equal(shown.NESten, 'where NESten was set to keep them');
    assert.equal(
      shown['EmulatorJS with the Nestopia or FCEUmm core'],
      'the file its "Save State" button downloads',
    );
    // Every kind is listed, in the kinds' order.
    assert.deepEqual(
      [...new Set(described.emulators.map((emulator) => emulator.kind))],
      described.kinds.map((kind) => kind.name),
    );
    await closePage(opened);
  });

  // The folders are those of the system the browser reports, and any other's on request; after a
  // download the page names the folder of the system shown.
  test("the emulators' folders are shown for the player's system, and any other on request", async () => {
    const opened = await openPage({
      init: () => {
        Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'Win32' });
        Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined });
      },
    });
    const { page } = opened;
    const shown = () =>
      page
        .locator('#emulators tbody tr')
        .evaluateAll((trs) => trs.map((tr) => tr.cells[3].textContent));
    const expected = (system) =>
      described.emulators.map(
        (emulator) => emulator.foundOn[system] ?? `${emulator.name} has no version for ${system}`,
      );
    assert.equal(await page.getByLabel('Folders on:').inputValue(), 'Windows');
    assert.deepEqual(await shown(), expected('Windows'));
    const fceux = described.emulators.findIndex((emulator) => emulator.name === 'FCEUX');
    assert.equal((await shown())[fceux], "the fcs folder in FCEUX's own folder");
    await loadThroughInput(page, sample);
    await loaded(page, basename(sample));
    await page.locator('#Str1').fill('50');
    await saveDownloaded(page);
    assert.match(
      await page.locator('#message').textContent(),
      /Move it into the fcs folder in FCEUX's own folder as party-fceux\.fc0, /,
    );
    for (const system of described.systems) {
      await page.getByLabel('Folders on:').selectOption(system);
      assert.deepEqual(await shown(), expected(system), system);
    }
    assert.equal((await shown())[fceux], 'FCEUX has no version for Android');
    await closePage(opened);
  });

  // The picker and the input offer the manifest's names: every kind's, or the kind chosen before
  // the file is opened.
  test("the picker and the file input offer the states' names, narrowed by the filter", async () => {
    const record = () => {
      const pick = window.showOpenFilePicker;
      window.showOpenFilePicker = (options) => {
        window.pickedWith = options;
        return pick(options);
      };
    };
    const fceux = described.kinds.findIndex((k) => k.name === 'fceux');
    for (const { filter, offered } of [
      { filter: '', offered: extensions },
      { filter: 'fceux', offered: [extensions[fceux]] },
    ]) {
      const opened = await openPage({ picker: 'handle', init: record });
      const { page } = opened;
      await putFile(page, 'party.fc0', readFileSync(sample));
      await page.getByLabel('Filter').selectOption(filter);
      assert.equal(
        await page.locator('#fileInput').getAttribute('accept'),
        offered.flat().join(','),
        filter,
      );
      await page.getByRole('button', { name: 'Load', exact: true }).click();
      await loaded(page, 'party.fc0');
      const types = await page.evaluate(() => window.pickedWith.types);
      assert.deepEqual(
        types.map((type) => Object.values(type.accept)[0]),
        offered,
        filter,
      );
      assert.ok(
        offered.flat().includes('.fc0') && offered.flat().includes('.state.auto') === !filter,
        filter,
      );
      await closePage(opened);
    }
  });

  // Chosen before a file is open, the filter reads a file whose name tells no kind; a name that
  // tells one is read as it tells, and the filter then shows it.
  test("the filter may be chosen before a file is opened, and shows the open file's kind", async () => {
    const nesticle = states.find((f) => f.endsWith('party-nesticle.st0'));
    const cases = [
      { file: sample, name: 'party.bin', kind: 'fceux' },
      { file: nesticle, name: basename(nesticle), kind: 'nesticle' },
    ];
    for (const { file, name, kind } of cases) {
      const opened = await openPage();
      const { page } = opened;
      assert.equal(await page.getByLabel('Filter').isEnabled(), true);
      await page.getByLabel('Filter').selectOption('fceux');
      await loadThroughInput(page, file, name);
      await loaded(page, name);
      assert.equal(await page.getByLabel('Filter').inputValue(), kind, name);
      assert.equal(
        await pagePanel(page, 1).getByLabel('Name', { exact: true }).inputValue(),
        shownByVazode(file).characters[0].Name,
        name,
      );
      await closePage(opened);
    }
  });

  test('after a download the page says where the file must go', async () => {
    const opened = await openedWith(sample);
    const { page } = opened;
    await page.locator('#Str1').fill('50');
    await saveDownloaded(page);
    assert.match(
      await page.locator('#message').textContent(),
      /^party-fceux\.fc0 was downloaded with the changes\. It is in the browser's downloads, .* another \(with a number added\)\. Move it into ~\/\.fceux\/fcs\/ as party-fceux\.fc0, .*the emulator's copy is unchanged\.$/,
    );
    await closePage(opened);
  });

  // Save waits for a difference from the file: an edit, or a quick action, until it is saved.
  test('Save is enabled only while something differs from the file', async () => {
    const opened = await openPage();
    const { page } = opened;
    const save = page.getByRole('button', { name: 'Save', exact: true });
    const strength = pagePanel(page, 1).getByLabel('Strength', { exact: true });
    assert.equal(await save.isDisabled(), true, 'nothing is open');
    await loadThroughInput(page, sample);
    await loaded(page, basename(sample));
    const read = await strength.inputValue();
    const steps = [
      { step: 'opened', act: async () => {}, disabled: true },
      { step: 'edited', act: () => strength.fill('50'), disabled: false },
      { step: 'edited back', act: () => strength.fill(read), disabled: true },
      { step: 'quick action', act: () => maxMoney(page), disabled: false },
      { step: 'saved', act: () => saveDownloaded(page), disabled: true },
      {
        step: 'row changed',
        act: () => pagePanel(page, 1).getByLabel('Back Row').check(),
        disabled: false,
      },
    ];
    for (const { step, act, disabled } of steps) {
      await act();
      assert.equal(await save.isDisabled(), disabled, step);
    }
    await closePage(opened);
  });
});

// Job and the equipment are list boxes as the window's: typing narrows the list, the keys and a tap
// take an entry, and the byte is shown where the name alone cannot say it.
describe("lists that behave like the window's", () => {
  const sample = states.find((f) => f.endsWith('party-nesticle.st0'));
  const JobOfCharacter1 = 256;
  const BodyOfCharacter2 = 577;
  const held = () => {
    const bytes = readFileSync(sample);
    bytes[JobOfCharacter1] = 200; // beyond the 22 jobs
    bytes[BodyOfCharacter2] = 170; // the first of the two "Soft"
    return bytes;
  };
  const options = (page, id) => page.locator(`#${id}Options [role="option"]`).allTextContents();

  test('a byte beyond the list, and which of two entries of a name, are shown and can be chosen', async () => {
    const path = join(scratch, 'lists.st0');
    writeFileSync(path, held());
    const opened = await openPage();
    const { page } = opened;
    await loadThroughInput(page, path);
    await loaded(page, 'lists.st0');

    const job = pagePanel(page, 1).getByRole('combobox', { name: 'Job', exact: true });
    assert.equal(await job.inputValue(), '');
    assert.equal(await page.locator('#Job1Byte').textContent(), 'byte 0xC8, beyond the list');
    assert.equal(await job.getAttribute('aria-describedby'), 'Job1Byte');

    const panel = await showCharacter(page, 2);
    const body = panel.getByRole('combobox', { name: 'Body', exact: true });
    assert.equal(await page.locator('#Body2Byte').textContent(), 'byte 0xAA');
    await body.selectText();
    await page.keyboard.insertText('sof');
    assert.equal(await body.getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await options(page, 'Body2'), ['Soft byte 0xAA', 'Soft byte 0xDA']);
    await page.keyboard.press('Escape');
    assert.equal(await body.getAttribute('aria-expanded'), 'false', 'Escape closes the list');
    for (const key of ['ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
    assert.equal(await body.getAttribute('aria-activedescendant'), 'Body2Option218');
    await page.keyboard.press('Enter');
    assert.equal(await body.inputValue(), 'Soft');
    assert.equal(await page.locator('#Body2Byte').textContent(), 'byte 0xDA');
    assert.equal(
      await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(),
      false,
      'the other "Soft" is an edit',
    );

    // A finger or a mouse: the arrow opens the whole list at the entry shown, a tap takes one.
    const third = await showCharacter(page, 3);
    await third.getByRole('button', { name: 'Job: show the jobs' }).click();
    const list = third.getByRole('listbox', { name: 'Jobs' });
    assert.equal((await options(page, 'Job3')).length, 22);
    assert.equal(await list.getByRole('option', { selected: true }).textContent(), 'Thief');
    await list.getByRole('option', { name: 'Ninja' }).click();
    assert.equal(await list.isHidden(), true);

    const saved = await saveDownloaded(page);
    const copy = join(scratch, 'lists-vazode.st0');
    writeFileSync(copy, held());
    execFileSync(vazode, ['set', copy, '--no-backup', '3.Job=Ninja']);
    const expected = readFileSync(copy);
    expected[BodyOfCharacter2] = 218;
    assert.ok(
      saved.bytes.equals(expected),
      'the job beyond the list stays, the second "Soft" is stored',
    );
    await closePage(opened);
  });
});
