// Round trips through the real cores: EmulatorJS's FCEUmm and Nestopia, in one headless Chromium,
// save a state of the project's test ROM; vazode edits it as RetroArch writes it (plain RASTATE,
// RZIP-wrapped, or the bare core state); the core loads the edit, and both a state it saves again
// and the battery RAM it reports hold exactly the edited values.
//
//     cd web && node --test tests/cores.test.mjs        (VAZODE: ../build/vazode)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  backgroundByte,
  bareOf,
  batteryRam,
  bootGame,
  loadedBatteryRam,
  rzip,
  saveState,
  startEmulators,
  unrzip,
} from './emulatorjs.mjs';

const vazode = process.env.VAZODE ?? new URL('../../build/vazode', import.meta.url).pathname;
const scratch = mkdtempSync(join(tmpdir(), 'vazode-cores-'));
// vazode's backups of the files edited here stay with them.
const environment = { ...process.env, XDG_STATE_HOME: join(scratch, 'state') };

// A field of every width.
const Assignments = ['party.Money=8765432', '1.CurHP=999', '2.Str=77', '3.Name=Quill'];
function assertEdited(shown) {
  assert.equal(shown.party.Money, 8765432);
  assert.equal(shown.characters[0].CurHP, 999);
  assert.equal(shown.characters[1].Str, 77);
  assert.equal(shown.characters[2].Name.trimEnd(), 'Quill');
}

const Games = [
  { core: 'fceumm', board: 'mmc3' },
  { core: 'fceumm', board: 'mmc1-chr-rom' },
  { core: 'fceumm', board: 'mmc1-chr-ram' },
  { core: 'nestopia', board: 'mmc3' },
  { core: 'nestopia', board: 'mmc1-chr-rom' },
  { core: 'nestopia', board: 'mmc1-chr-ram' },
];

// How RetroArch may have written the state, made from the plain RASTATE the core saved, and the
// plain bytes of each (what the cartridge RAM is searched in).
const Forms = [
  { form: 'plain', make: (state) => state, open: (bytes) => bytes },
  { form: 'rzip', make: rzip, open: unrzip },
  { form: 'bare', make: bareOf, open: (bytes) => bytes },
];

const background = Buffer.from(Array.from({ length: 8192 }, (_, i) => backgroundByte(i)));

// Where the cartridge RAM lies in a state whose RAM holds the background pattern: the one place
// that holds it.
function ramPlace(bytes) {
  const at = bytes.indexOf(background);
  assert.notEqual(at, -1, 'the state holds the background pattern');
  assert.equal(
    bytes.indexOf(background, at + 1),
    -1,
    'the state holds the background pattern once',
  );
  return at;
}

function changedOffsets(before, after) {
  const offsets = [];
  for (let i = 0; i < before.length; ++i) if (before[i] !== after[i]) offsets.push(i);
  return offsets;
}

function run(...args) {
  return execFileSync(vazode, args, { encoding: 'utf8', env: environment });
}
const show = (file) => JSON.parse(run('show', file, '--kind', 'retroarch', '--json'));

let emulators;
before(async () => {
  emulators = await startEmulators();
});
after(async () => {
  await emulators?.end();
  rmSync(scratch, { recursive: true, force: true });
});

for (const { core, board } of Games) {
  describe(`${core} with ${board}`, () => {
    let game;
    let saved;
    before(async () => {
      game = await bootGame(emulators, core, board);
      saved = await saveState(game.page);
    });
    after(async () => {
      await game?.close();
    });

    test('the core saves a RetroArch state whose RAM vazode reads as the ROM filled it', async () => {
      assert.equal(saved.subarray(0, 8).toString('latin1'), 'RASTATE\x01');
      assert.deepEqual(await batteryRam(game.page), background);
      const file = join(scratch, `${core}-${board}.state`);
      writeFileSync(file, saved);
      const shown = show(file);
      // The pattern's bytes at the Money field's place, $601C-$601E.
      assert.equal(shown.party.Money, background.readUIntLE(0x1c, 3));
    });

    for (const { form, make, open } of Forms) {
      test(`it loads a ${form} state vazode edited, and keeps the edit`, async () => {
        const original = make(saved);
        const file = join(scratch, `${core}-${board}-${form}.state`);
        writeFileSync(file, original);
        run('set', file, '--kind', 'retroarch', ...Assignments);
        const edited = readFileSync(file);
        assertEdited(show(file));

        // vazode changed the cartridge RAM and nothing else of the core's state.
        const before = open(original);
        const after = open(edited);
        assert.equal(after.length, before.length);
        const ram = ramPlace(before);
        const changed = changedOffsets(before, after);
        assert.ok(
          changed.length > 0 && changed.every((i) => i >= ram && i < ram + 8192),
          'every changed byte lies in the cartridge RAM',
        );
        const editedRam = Buffer.from(after.subarray(ram, ram + 8192));
        // Money, little-endian at $601C-$601E, whatever vazode's tables say.
        assert.equal(editedRam.readUIntLE(0x1c, 3), 8765432);

        // From the state as the core saved it, so that each form's load is seen on its own.
        assert.deepEqual(await loadedBatteryRam(game.page, saved, background), background);
        const battery = await loadedBatteryRam(game.page, edited, editedRam);
        assert.deepEqual(
          changedOffsets(background, battery),
          changedOffsets(background, editedRam),
        );
        assert.deepEqual(battery, editedRam);

        const again = await saveState(game.page);
        const againFile = join(scratch, `${core}-${board}-${form}-again.state`);
        writeFileSync(againFile, again);
        const shown = show(againFile);
        assertEdited(shown);
        const { file: _, ...fields } = shown;
        const { file: __, ...editedFields } = show(file);
        assert.deepEqual(fields, editedFields);
        const againRam = bareOf(again).indexOf(editedRam);
        assert.notEqual(againRam, -1, 'the state saved again holds the edited RAM');
      });
    }
  });
}

test("no request left the machine but for EmulatorJS's update check", () => {
  // Every one was aborted in the browser; this names what the page tried, so that a new kind shows.
  const hosts = new Set(emulators.aborted.map((url) => new URL(url).host));
  assert.deepEqual(
    [...hosts].filter((host) => host !== 'cdn.emulatorjs.org'),
    [],
  );
});
