// The save state's file: opened from the system's file picker (the File System Access API), the
// file input or a drop, its kind told by the core or chosen with the filter, and saved back into
// the same file or as a download. The page adds only what the browser said of its own access to
// the file.
import * as core from './core.js';
import { Refused } from './core.js';
import { $, element, guarded, namesShown, say, shownName, titleName } from './dom.js';
import * as pages from './pages.js';
import { shownSystem } from './systems.js';

// { name, kind, handle, bytes, asOpened }: bytes as the file holds them, opened or saved, and as
// they were opened, for the player to take back what a save changed.
let opened = null;
let pending = null; // a file whose kind must be chosen: { name, handle, bytes }
let saveChangesQuestion = '';
let cannotSaveWords = ''; // the core's: %1 the file, %2 why
let kinds = [];
let fileTypes = []; // [kind's place]: { mimeType, extensions }, as the manifest's file handlers

// Where each emulator keeps its states unless told otherwise, on the system the page shows the
// folders for, as the kinds' table says; the old Windows emulators keep theirs wherever they were
// set to, so none is named for them.
export function keptIn(kind) {
  return (
    kinds.find((k) => k.name === kind)?.keptInOn?.[shownSystem()] ||
    'the folder the emulator keeps its states in'
  );
}

export function isOpen() {
  return opened !== null;
}

// The description's file types are the manifest's file handlers, a MIME type and its extensions a
// kind, in the kinds' order.
export function setUp(description) {
  saveChangesQuestion = description.saveChangesQuestion;
  cannotSaveWords = description.cannotSaveWords;
  kinds = description.kinds;
  fileTypes = description.fileTypes?.length === kinds.length ? description.fileTypes : [];
  const select = $('cbFilter');
  select.append(element('option', { value: '', textContent: '' }));
  for (const kind of description.kinds) {
    select.append(element('option', { value: kind.name, textContent: kind.filterName }));
  }
  select.addEventListener('change', () => guarded(chooseFilter));
  select.disabled = false;
  offerTypes();
  // Nothing is dropped with a finger: a touch screen's words where the finger is the pointer.
  if (matchMedia('(pointer: coarse)').matches) {
    $('fileName').textContent = 'Tap Load to open a save state.';
  }
}

// The picker's and the file input's choice: the kind chosen while no file is open, or every kind's
// names. Any other name may still be picked (a Lua script names FCEUX's states as it likes).
function chosenTypes() {
  const chosen = opened || pending ? '' : $('cbFilter').value;
  return fileTypes
    .map((type, place) => ({ ...type, kind: kinds[place] }))
    .filter((type) => !chosen || type.kind.name === chosen);
}

function offerTypes() {
  $('fileInput').accept = chosenTypes()
    .flatMap((type) => type.extensions)
    .join(',');
}

// The core's question before edits are let go, answered save, discard or cancel; Escape cancels,
// Enter saves.
function askSave() {
  const dialog = $('askSave');
  $('askSaveText').textContent = saveChangesQuestion.replace('%1', () => opened.name);
  return new Promise((resolve) => {
    const answered = (answer) => {
      dialog.removeEventListener('cancel', cancelled);
      for (const button of dialog.querySelectorAll('button')) button.onclick = null;
      dialog.close();
      resolve(answer);
    };
    const cancelled = (event) => {
      event.preventDefault();
      answered('cancel');
    };
    dialog.addEventListener('cancel', cancelled);
    for (const button of dialog.querySelectorAll('button'))
      button.onclick = () => answered(button.value);
    dialog.showModal();
  });
}

// Whether the page may let go of what it shows: unchanged, saved, or given up by the player.
export async function mayLeave() {
  if (!pages.edited()) return true;
  const answer = await askSave();
  if (answer === 'cancel') return false;
  if (answer === 'save') return save();
  await discard();
  return true;
}

// The edits and the quick actions given up are gone at once, whatever becomes of the next file:
// the state is read again from the bytes the file holds.
function discard() {
  return core.serially(() =>
    openAs(opened.name, opened.kind, opened.handle, opened.bytes, opened.asOpened),
  );
}

// --- Open ------------------------------------------------------------------------------------

async function readBytes(file) {
  await core.checkSize(file.name, file.size);
  return new Uint8Array(await file.arrayBuffer());
}

// A file whose name tells no kind, or that holds a state of another kind, waits for the filter.
function awaitFilter(name, handle, bytes) {
  pending = { name, handle, bytes };
  $('cbFilter').value = '';
  $('cbFilter').disabled = false;
  $('cbFilter').focus();
}

// A kind chosen with the filter before any file was open reads a file whose name tells none.
export function openHanded(file, handle) {
  return core.serially(() => open(file, handle));
}

async function open(file, handle) {
  performance.mark('vazode-open');
  namesShown(file.name, opened?.name);
  const chosen = opened || pending ? '' : $('cbFilter').value;
  const bytes = await readBytes(file);
  let kind;
  try {
    try {
      kind = await core.chooseKind(file.name, bytes.subarray(0, 16));
    } catch (failure) {
      if (!(failure instanceof Refused) || !chosen) throw failure;
      kind = chosen;
    }
    await openAs(file.name, kind, handle, bytes);
  } catch (failure) {
    if (
      failure instanceof Refused &&
      (kind === undefined || failure.answer.kindItIs !== undefined)
    ) {
      awaitFilter(file.name, handle, bytes);
    }
    throw failure;
  }
}

async function openAs(name, kind, handle, bytes, asOpened = bytes) {
  const answer = await core.openState(name, kind, bytes);
  pending = null;
  opened = { name, kind, handle, bytes, asOpened };
  pages.show(answer);
  $('cmdAsOpened').disabled = false;
  pages.enable(true);
  $('cbFilter').value = kind;
  $('cbFilter').disabled = false;
  offerTypes();
  namesShown(name);
  $('fileName').replaceChildren(element('bdi', { textContent: shownName(name) }));
  document.title = `${titleName(name)} - Velmora Vazode`;
  say('');
  performance.mark('vazode-opened');
}

// The filter changed: the file pending its kind, or the open one, is read as the kind chosen.
async function chooseFilter() {
  const kind = $('cbFilter').value;
  if (!opened && !pending) {
    offerTypes();
    return;
  }
  if (pending) {
    // Read once the act before is done: it may have opened another file meanwhile.
    if (kind)
      await core.serially(
        () => pending && openAs(pending.name, kind, pending.handle, pending.bytes),
      );
    return;
  }
  if (!opened || kind === opened.kind) return;
  const before = opened.kind;
  $('cbFilter').value = before;
  if (!(await mayLeave())) return;
  try {
    await core.serially(() => openAs(opened.name, kind, opened.handle, opened.bytes));
  } catch (failure) {
    // The filter shows the state's own kind again: the refusal says so, not to choose it.
    const answer = failure instanceof Refused ? failure.answer : {};
    if (answer.kindItIs !== before || answer.statement === undefined) throw failure;
    const emulator = kinds.find((k) => k.name === before).emulator;
    throw new Refused(`${answer.statement}; it stays open as a state of ${emulator}`, answer);
  }
}

// Asked before the picker shows, as the window asks before its open dialog.
export async function load() {
  if (!(await mayLeave())) return;
  if (window.showOpenFilePicker) {
    const types = chosenTypes().map((type) => ({
      description: type.kind.filterName,
      accept: { [type.mimeType]: type.extensions },
    }));
    const [handle] = await window.showOpenFilePicker({ multiple: false, types });
    await openHanded(await handle.getFile(), handle);
  } else {
    $('fileInput').value = '';
    $('fileInput').click();
  }
}

// A file the system handed to the installed page (opened with it from a file manager): saved back
// into that same file through its handle.
export async function launched(handle) {
  if (!(await mayLeave())) return;
  await openHanded(await handle.getFile(), handle);
}

export async function dropped(event) {
  const item = [...event.dataTransfer.items].find((i) => i.kind === 'file');
  if (!item) return;
  // Asked for before the first await: the drop's data is gone after it.
  const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
  const file = item.getAsFile();
  const fileHandle = handle ? await handle : null;
  if (!(await mayLeave())) return;
  await openHanded(file, fileHandle && fileHandle.kind === 'file' ? fileHandle : null);
}

// --- Save ------------------------------------------------------------------------------------

// A write the browser refused, in the core's words for a save that cannot write.
function cannotSave(why) {
  return new Refused(cannotSaveWords.replace(/%[12]/g, (m) => (m === '%1' ? opened.name : why)));
}

// The file must still hold what the page opened or last wrote there; the browser writes beside it
// and puts the new file in place on close, so it is never half written.
// A handle without permissions to ask (a browser that has no File System Access API hands out only
// the page's own private files) is written as it is.
async function writeBack(handle, bytes) {
  if (
    handle.queryPermission &&
    (await handle.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
    (await handle.requestPermission({ mode: 'readwrite' })) !== 'granted'
  ) {
    throw cannotSave('permission denied');
  }
  const heldNow = new Uint8Array(await (await handle.getFile()).arrayBuffer());
  await core.checkBeforeWrite(heldNow);
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes);
    await writable.close();
  } catch (failure) {
    await writable.abort().catch(() => {});
    throw cannotSave(failure.message);
  }
}

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = element('a', { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The state as it was opened, under its own name, to be put back in the emulator's folder.
export function downloadAsOpened() {
  if (!opened) return;
  download(opened.name, opened.asOpened);
  say(`${opened.name} was downloaded as it was opened`);
}

// The core works the change out and checks every value before any byte changes; a refusal keeps
// what was typed. Only once the file is written (or handed over for download) does the core take
// the change as the state's: a write that fails leaves it as the file still holds it.
export function save() {
  return core.serially(saveNow);
}

async function saveNow() {
  if (!opened) return false;
  performance.mark('vazode-save');
  let bytes;
  const typedAtSave = pages.typed();
  try {
    bytes = await core.prepare(pages.plan());
  } catch (failure) {
    if (failure instanceof Refused) pages.showRefused(failure.answer);
    throw failure;
  }
  // Said once the core has taken the change as written, and the pages show it so.
  let said;
  if (opened.handle) {
    await writeBack(opened.handle, bytes);
    said = `Saved ${opened.name}`;
  } else {
    download(opened.name, bytes);
    // The page cannot know the name the browser gave the download: one of that name may have
    // been there already.
    said =
      `${opened.name} was downloaded with the changes. It is in the browser's downloads, under ` +
      'that name unless the browser had one of that name already and gave it another (with a number ' +
      `added). Move it into ${keptIn(opened.kind)} as ${opened.name}, in place of the emulator's copy: ` +
      "until it is moved there, the emulator's copy is unchanged.";
  }
  opened.bytes = bytes;
  pages.show(await core.written(), typedAtSave);
  say(said);
  performance.mark('vazode-saved');
  return true;
}
