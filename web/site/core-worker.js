// The WebAssembly core on a thread of its own, so that a file that takes the core long (a gzip
// bomb it inflates up to its limit before refusing) never holds the page. core.js is its only
// caller: each message names one of the core's calls, and the answer goes back as the core gave
// it, in the order the calls came.
import VazodeCore from './vazode_core.js';

// The page compiles the WebAssembly (from the first moment, while this script still loads) and
// hands over the compiled module; it is instantiated here, where the core runs.
let started;
const core = new Promise((resolve, reject) => {
  started = (compiled) =>
    VazodeCore({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports)
          .then((instance) => receive(instance))
          .catch(reject);
        return {};
      },
    }).then(resolve, reject);
});

// prepare's bytes come with its answer, taken out of the core's memory and handed over whole
// rather than copied again.
function run(module, call, args) {
  const answer = module[call](...args);
  if (call !== 'prepare' || JSON.parse(answer).error !== undefined) return { answer };
  const bytes = module.preparedBytes().slice();
  return { answer, bytes, transfer: [bytes.buffer] };
}

self.addEventListener('message', async ({ data }) => {
  if (data.compiled) {
    started(data.compiled);
    core.then(
      () => self.postMessage({ ready: true }),
      (failure) => self.postMessage({ ready: false, failure: String(failure?.message ?? failure) }),
    );
    return;
  }
  const { id, call, args } = data;
  let module;
  try {
    module = await core;
  } catch {
    return; // the page heard why when the core failed to load
  }
  try {
    const { answer, bytes, transfer = [] } = run(module, call, args);
    self.postMessage({ id, answer, bytes }, transfer);
  } catch (failure) {
    self.postMessage({
      id,
      failure: `${failure?.name ?? 'Error'}: ${failure?.message ?? failure}`,
    });
  }
});
