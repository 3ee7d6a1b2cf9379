// Writes states that EmulatorJS's real FCEUmm and Nestopia cores saved of the project's test ROMs
// into tests/data/, for the C++ tests to read. Run by hand when they are to be made anew:
//
//     cd web && node tests/make-core-states.mjs [FOLDER]      (FOLDER: ../tests/data)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backgroundByte, batteryRam, bootGame, saveState, startEmulators } from './emulatorjs.mjs';

const folder = process.argv[2] ?? new URL('../../tests/data/', import.meta.url).pathname;
const wanted = [
  ['fceumm', 'mmc3', 'retroarch-fceumm-mmc3.state'],
  ['fceumm', 'mmc1-chr-rom', 'retroarch-fceumm-mmc1-chr-rom.state'],
  ['fceumm', 'mmc1-chr-ram', 'retroarch-fceumm-mmc1-chr-ram.state'],
  ['nestopia', 'mmc3', 'emulatorjs-nestopia.state'],
];

const emulators = await startEmulators();
try {
  for (const [core, board, name] of wanted) {
    const game = await bootGame(emulators, core, board);
    try {
      // Only a state whose RAM the ROM has filled is worth keeping.
      const ram = await batteryRam(game.page);
      if (ram?.length !== 8192 || ram.some((byte, i) => byte !== backgroundByte(i))) {
        throw new Error(`${core} ${board}: the battery RAM does not hold the background pattern`);
      }
      const state = await saveState(game.page);
      writeFileSync(join(folder, name), state);
      console.log(`${name}: ${state.length} bytes`);
    } finally {
      await game.close();
    }
  }
  if (
    emulators.aborted.some(
      (url) => new URL(url).protocol === 'http:' && new URL(url).hostname === '127.0.0.1',
    )
  ) {
    throw new Error('a request to the test server itself was aborted');
  }
} finally {
  await emulators.end();
}
