// The WebAssembly core stores the same bytes as the desktop's: every shipped sample is opened from
// its bytes, edited through the core's open save state, and compared with what vazode writes for
// the same edits; the change is the state's only once the page says it was written, a file that
// changed meanwhile is refused, and a refusal keeps the bytes and says why in the desktop's words.
//
//     node --no-experimental-fetch web/tests/core.test.mjs BUILD_WEB VAZODE SAMPLES
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [buildWeb, vazode, samples] = process.argv.slice(2);
const { default: VazodeCore } = await import(pathToFileURL(join(buildWeb, 'vazode_core.js')));
// The page's module, as a browser loads it; node hands it its WebAssembly instead of a fetch.
const core = await VazodeCore({ wasmBinary: readFileSync(join(buildWeb, 'vazode_core.wasm')) });

const kinds = JSON.parse(core.describe()).kinds.map((k) => k.name);
const edits = [
  { character: 2, field: 'Str', text: '99' },
  { character: 1, field: 'Name', text: 'Zed' },
  { character: 3, field: 'Row', text: 'back' },
  { character: 4, field: 'Job', text: 'Ninja' },
  { character: 2, field: 'RHand', text: 'Wight Slayer' },
  { character: 1, field: 'Money', text: '5000' },
];
const assignments = edits.map(
  (e) => `${e.field === 'Money' ? 'party' : e.character}.${e.field}=${e.text}`,
);

const scratch = mkdtempSync(join(tmpdir(), 'vazode-web-'));
const met = [];
try {
  for (const file of readdirSync(samples)) {
    const bytes = readFileSync(join(samples, file));
    // The kind as the page chooses it for a file handed to it: from its name and first bytes.
    const chosen = JSON.parse(core.chooseKind(file, bytes.subarray(0, 16)));
    assert.equal(chosen.error, undefined, `${file}: ${chosen.error}`);
    const kind = chosen.kind;

    const opened = JSON.parse(core.openState(file, kind, bytes));
    assert.equal(opened.error, undefined, `${file}: ${opened.error}`);
    const prepared = JSON.parse(core.prepare(JSON.stringify(edits), false));
    assert.equal(prepared.error, undefined, `${file}: ${prepared.error}`);
    assert.equal(prepared.written, edits.length, file);
    assert.equal(prepared.changes.find((c) => c.field === 'Str')?.after, '99', file);
    const inPage = Buffer.from(core.preparedBytes().slice());
    assert.ok(
      Buffer.from(core.stateBytes().slice()).equals(bytes),
      `${file}: prepared, not committed`,
    );
    const failedWrite = JSON.parse(
      core.checkBeforeWrite(Buffer.from('another program saved this')),
    );
    assert.equal(failedWrite.error, `The file ${file} changed since it was loaded; load it again`);
    assert.equal(JSON.parse(core.checkBeforeWrite(bytes)).error, undefined, file);
    const written = JSON.parse(core.written());
    assert.equal(written.characters[1].Str, '99', file);
    assert.ok(Buffer.from(core.stateBytes().slice()).equals(inPage), `${file}: written is held`);

    const copy = join(scratch, file);
    copyFileSync(join(samples, file), copy);
    execFileSync(vazode, ['set', copy, '--kind', kind, ...assignments]);
    assert.ok(inPage.equals(readFileSync(copy)), `${file}: the page and vazode wrote other bytes`);

    const refused = JSON.parse(
      core.prepare(JSON.stringify([{ character: 2, field: 'Str', text: '300' }]), false),
    );
    assert.equal(refused.error, "'300' is out of range (0 to 255)", file);
    assert.equal(refused.character, 2, file);
    // The names as vazode and the window take them: letter case aside where one entry is left.
    const asTyped = JSON.parse(
      core.prepare(
        JSON.stringify([
          { character: 1, field: 'job', text: 'ninja' },
          { character: 2, field: 'Misc', text: 'Sight' },
        ]),
        false,
      ),
    );
    assert.equal(asTyped.error, undefined, `${file}: ${asTyped.error}`);
    assert.deepEqual(
      asTyped.changes.map((c) => c.after).filter((a) => a !== 'Ninja' && a !== 'Sight '),
      [],
      file,
    );
    const misspelt = JSON.parse(
      core.prepare(JSON.stringify([{ character: 3, field: 'RHand', text: 'wight slayr' }]), false),
    );
    assert.equal(
      misspelt.error,
      "'wight slayr' is not an entry of the list (did you mean Wight Slayer?)",
      file,
    );
    assert.ok(Buffer.from(core.stateBytes().slice()).equals(inPage), `${file}: a refusal wrote`);

    // The entry chosen by its byte, where "Soft" stands at 170 and 218; a byte that is no entry's
    // position is refused in the core's words.
    const soft = (entry) =>
      JSON.parse(
        core.prepare(JSON.stringify([{ character: 2, field: 'Body', text: 'Soft', entry }]), false),
      );
    for (const entry of [170, 218]) {
      assert.equal(soft(entry).error, undefined, `${file}: entry ${entry}`);
      assert.equal(JSON.parse(core.written()).listBytes[1].Body, entry, `${file}: entry ${entry}`);
    }
    for (const entry of [256, -2, 1.5, '218']) {
      assert.equal(
        soft(entry).error,
        `Edit 1 names entry ${JSON.stringify(entry)}, which is no entry of a list`,
      );
    }
    met.push(kind);
  }
  const foreign = JSON.parse(
    core.openState('party.st0', 'nesticle', readFileSync(join(samples, 'party-fceux.fc0'))),
  );
  assert.equal(
    foreign.error,
    'party.st0 is a save state of FCEUX, not of NESticle; choose its filter',
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
assert.deepEqual([...met].sort(), [...kinds].sort(), 'every kind has one sample');
console.log(`web core: ${met.length} kinds store the bytes vazode stores`);
