// The editor's core as the page reaches it: the WebAssembly core itself (the description of every
// box, which the core wrote when the page was built, is in the page), which runs on a thread of its
// own (core-worker.js) so that the page still answers the player while the core works on a file.
// Every call answers in the core's words, in the order the calls were made; a refusal is thrown as
// Refused, with the whole answer, so that a handler can show where it stands.

// The WebAssembly compiles from the first moment (the page preloads it), while the worker and the
// core's glue load; the worker then instantiates what is compiled.
const compiling = WebAssembly.compileStreaming(fetch('vazode_core.wasm'));
const worker = new Worker(new URL('./core-worker.js', import.meta.url), { type: 'module' });
const waiting = new Map(); // a call's id: how its promise settles
let lastId = 0;
let loaded;
export const loading = new Promise((resolve, reject) => {
  loaded = { resolve, reject };
});
// Whoever awaits it hears a failure; it is no unhandled one while the page is still being built.
loading.catch(() => {});
compiling.then(
  (compiled) => worker.postMessage({ compiled }),
  (failure) => loaded.reject(failure),
);

// The page's word that the core is at work: told once a call is made while none was waiting, and
// again once the last one waiting is answered.
const watchers = [];
export function onWorking(watcher) {
  watchers.push(watcher);
}
function settled(id) {
  waiting.delete(id);
  if (waiting.size === 0) for (const watcher of watchers) watcher(false);
}

// A worker that cannot run (its script not loaded, the core aborted) answers nothing again: every
// call waiting, and every one after, hears why.
let lost = null;
function lose(failure) {
  lost ??= failure;
  loaded.reject(lost);
  for (const [id, call] of waiting) {
    settled(id);
    call.reject(lost);
  }
}
worker.addEventListener('error', (event) => {
  event.preventDefault();
  lose(new Error(event.message || "the editor's core stopped"));
});
worker.addEventListener('message', ({ data }) => {
  if (data.ready !== undefined) {
    if (data.ready) loaded.resolve();
    else lose(new Error(data.failure));
    return;
  }
  const call = waiting.get(data.id);
  if (!call) return;
  settled(data.id);
  if (data.failure !== undefined) call.reject(new Error(data.failure));
  else call.resolve(data);
});

// TRANSFER: the buffers the worker may take over, which the page no longer reads.
function ask(call, args, transfer = []) {
  return loading.then(
    () =>
      new Promise((resolve, reject) => {
        if (lost) throw lost;
        const id = ++lastId;
        waiting.set(id, { resolve, reject });
        if (waiting.size === 1) for (const watcher of watchers) watcher(true);
        worker.postMessage({ id, call, args }, transfer);
      }),
  );
}

// A player's act that asks the core more than once (an open: the kind, then the state; a save: the
// bytes, the file's check, then written) runs whole before the next act begins, so that a click
// while the core works never puts another act's call between its calls.
let acts = Promise.resolve();
export function serially(act) {
  const run = acts.then(act);
  acts = run.catch(() => {});
  return run;
}

// The core's refusal (answer: its whole answer), or one of the page's own about the browser's
// access to the file.
export class Refused extends Error {
  constructor(text, answer = { error: text }) {
    super(text);
    this.answer = answer;
  }
}

// A refusal that places itself ("Character 2, Strength: …") is shown so.
function answerOf({ answer: json }) {
  const answer = JSON.parse(json);
  if (answer.error !== undefined) throw new Refused(answer.placed ?? answer.error, answer);
  return answer;
}

// A file too large to be any save state is refused before the browser reads it whole.
export async function checkSize(name, size) {
  answerOf(await ask('checkSize', [name, size]));
}

// Bytes of their own: a view posted whole would take its whole buffer along.
export async function chooseKind(name, firstBytes) {
  return answerOf(await ask('chooseKind', [name, firstBytes.slice()])).kind;
}

// The page keeps the bytes it opened (to open them as another kind, or hand them back as they
// were), so the worker is sent a copy.
export async function openState(name, kind, bytes) {
  return answerOf(await ask('openState', [name, kind, bytes]));
}

// The bytes the edits make, whole pages written as the desktop writes them; nothing is the
// state's until written().
export async function prepare(edits) {
  const prepared = await ask('prepare', [JSON.stringify(edits), true]);
  answerOf(prepared);
  return prepared.bytes;
}

// What the file holds now is read for this check alone, so the worker takes it over.
export async function checkBeforeWrite(heldNow) {
  const whole = heldNow.byteOffset === 0 && heldNow.byteLength === heldNow.buffer.byteLength;
  answerOf(await ask('checkBeforeWrite', [heldNow], whole ? [heldNow.buffer] : []));
}

export async function written() {
  return answerOf(await ask('written', []));
}

export async function quickAction(place) {
  return answerOf(await ask('quickAction', [place]));
}
