// The editor's core as the page reaches it: the WebAssembly core itself (the description of every
// box, which the core wrote when the page was built, is in the page). Every call answers in the
// core's words; a refusal is thrown as Refused, with the whole answer, so that a handler can show
// where it stands.

// The WebAssembly compiles from the first moment, while the core's glue loads; the glue then
// instantiates what is compiled.
const compiling = WebAssembly.compileStreaming(fetch('vazode_core.wasm'));
let module = null;
export const loading = new Promise((resolve, reject) => {
  import('./vazode_core.js').then(({ default: VazodeCore }) => VazodeCore({
    instantiateWasm(imports, receive) {
      compiling.then((compiled) => WebAssembly.instantiate(compiled, imports))
        .then((instance) => receive(instance))
        .catch(reject);
      return {};
    },
  })).then((loaded) => {
    module = loaded;
    resolve();
  }, reject);
});
// Whoever awaits it hears a failure; it is no unhandled one while the page is still being built.
loading.catch(() => {});

// The core's refusal (answer: its whole answer), or one of the page's own about the browser's
// access to the file.
export class Refused extends Error {
  constructor(text, answer = { error: text }) {
    super(text);
    this.answer = answer;
  }
}

// A refusal that places itself ("Character 2, Strength: …") is shown so.
function answerOf(json) {
  const answer = JSON.parse(json);
  if (answer.error !== undefined) throw new Refused(answer.placed ?? answer.error, answer);
  return answer;
}

// A file too large to be any save state is refused before the browser reads it whole.
export function checkSize(name, size) {
  answerOf(module.checkSize(name, size));
}

export function chooseKind(name, firstBytes) {
  return answerOf(module.chooseKind(name, firstBytes)).kind;
}

export function openState(name, kind, bytes) {
  return answerOf(module.openState(name, kind, bytes));
}

// The bytes the edits make, whole pages written as the desktop writes them; nothing is the
// state's until written().
export function prepare(edits) {
  answerOf(module.prepare(JSON.stringify(edits), true));
  return module.preparedBytes().slice();
}

export function checkBeforeWrite(heldNow) {
  answerOf(module.checkBeforeWrite(heldNow));
}

export function written() {
  return answerOf(module.written());
}

export function quickAction(place) {
  return answerOf(module.quickAction(place));
}
