// The page: the desktop window's four character pages, the party's fields and the quick actions
// over the core's one open save state. Every value rule and the reason of every refusal is the
// core's; this module hands it what the player typed, shows what it answers, and adds only where a
// refused value stands (its character and caption, as the window puts it) and what the browser
// said of its own access to the file.

// The WebAssembly compiles from the first moment, while the core's glue loads and the pages are
// built; the glue then instantiates what is compiled.
const compiling = WebAssembly.compileStreaming(fetch('vazode_core.wasm'));
const coreLoading = import('./vazode_core.js').then(({ default: VazodeCore }) => VazodeCore({
  instantiateWasm(imports, receive) {
    compiling.then((compiled) => WebAssembly.instantiate(compiled, imports))
      .then((instance) => receive(instance))
      .catch((failure) => fail(`The editor's core could not be loaded: ${failure.message}`));
    return {};
  },
}));
let core;
let described;
const $ = (id) => document.getElementById(id);

// The shape of each control of a character page, in the order a save hands them to the core (the
// desktop's), with the words the window uses: the label it shows, and the caption its messages
// use.
const MP = [1, 2, 3, 4, 5, 6, 7, 8].flatMap((level) => [
  { field: `Lv${level}CurMP`, caption: `Lv. ${level} current MP`, width: 2 },
  { field: `Lv${level}MaxMP`, caption: `Lv. ${level} maximum MP`, width: 2 },
]);
const PageFields = [
  { field: 'Name', label: 'Name:', caption: 'Name', width: 6, text: true },
  { field: 'Job', label: 'Job:', caption: 'Job', list: 'jobs' },
  { field: 'Level', label: 'Level:', caption: 'Level', width: 2 },
  { field: 'Exp', label: 'EXP:', caption: 'EXP', width: 7 },
  { field: 'CurHP', label: 'HP:', caption: 'current HP', width: 4 },
  { field: 'MaxHP', label: '/', caption: 'maximum HP', width: 4 },
  { field: 'Skill', label: 'Skill:', caption: 'Skill', width: 2 },
  { field: 'Str', label: 'Strength:', caption: 'Strength', width: 2 },
  { field: 'Agi', label: 'Agility:', caption: 'Agility', width: 2 },
  { field: 'Vit', label: 'Vitality:', caption: 'Vitality', width: 2 },
  { field: 'Int', label: 'Intelligence:', caption: 'Intelligence', width: 2 },
  { field: 'Spi', label: 'Spirit:', caption: 'Spirit', width: 2 },
  { field: 'Row', label: 'Row:', caption: 'Row', row: true },
  { field: 'RHand', label: 'RHand:', caption: 'RHand', list: 'items' },
  { field: 'LHand', label: 'LHand:', caption: 'LHand', list: 'items' },
  { field: 'Body', label: 'Body:', caption: 'Body', list: 'items' },
  { field: 'Head', label: 'Head:', caption: 'Head', list: 'items' },
  { field: 'Misc', label: 'Misc:', caption: 'Misc', list: 'items' },
  { field: 'RHandNum', label: 'Number:', caption: 'RHand Number', width: 1 },
  { field: 'LHandNum', label: 'Number:', caption: 'LHand Number', width: 1 },
  ...MP,
];
const PartyFields = [
  { field: 'Money', label: 'Money:', caption: 'Money', width: 7 },
  { field: 'Capacity', label: 'Capacity:', caption: 'Capacity', width: 3 },
  { field: 'JobsList', label: 'Jobs List:', caption: 'Jobs List', width: 3 },
];
// Where each control stands on a page, as in the window: left column, right column, magic.
const LeftColumn = ['Name', 'Level', 'Job', 'HP', 'Skill', 'Str', 'Agi', 'Vit', 'Spi', 'Int', 'Exp'];
const RightColumn = ['RestoreStatus', 'Row', 'Weapons', 'RHand', 'RHandNum', 'LHand', 'LHandNum',
  'Head', 'Body', 'Misc'];
const ActionCaptions = { Money: 'Max Money', JobsList: 'Max Jobs List', Capacity: 'Max Capacity' };

const controls = [null, new Map(), new Map(), new Map(), new Map()]; // [character] field → control
const partyControls = new Map();
let opened = null; // { name, kind, handle, bytes }: bytes as the file holds them, opened or saved
let pending = null; // a file whose kind its name did not tell: { name, handle, bytes }
let actedSinceSave = false;

// --- Building the controls -------------------------------------------------------------------

function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

function listOf(name) {
  const list = element('datalist', { id: `${name}List` });
  const seen = new Set();
  for (const entry of described[name]) {
    if (seen.has(entry)) continue; // a name standing twice is offered once
    seen.add(entry);
    list.append(element('option', { value: entry }));
  }
  document.body.append(list);
}

function textControl(shape, id) {
  const input = element('input', { id, type: 'text', autocomplete: 'off', spellcheck: false });
  input.setAttribute('aria-label', shape.caption);
  if (shape.list) {
    input.setAttribute('list', `${shape.list}List`);
    input.className = 'entry';
  } else {
    heldToWidth(input, shape.width);
    input.size = shape.width + 1;
    if (!shape.text) input.inputMode = 'numeric';
  }
  return input;
}

// Typing or pasting that would make the text longer than the box takes is taken back whole, as
// the window takes it back: never cut to fit ("255" in a box of two stays what it was, not "25").
// A value read wider than the box is shown as read, and may still be shortened.
function heldToWidth(input, width) {
  let before = '';
  input.addEventListener('beforeinput', () => { before = input.value; });
  input.addEventListener('input', (event) => {
    if (input.value.length > width && input.value.length > before.length) {
      input.value = before;
      event.stopImmediatePropagation(); // no edit was made
    }
  });
}

function labelled(shape, id, control) {
  const label = element('label', { htmlFor: id, textContent: shape.label });
  label.setAttribute('aria-hidden', 'true'); // the control's own name is the caption
  return [label, control];
}

function rowGroup(character) {
  const group = element('fieldset', { className: 'row' }, element('legend', { textContent: 'Row:' }));
  const radios = ['front', 'back'].map((side) => {
    const radio = element('input', { type: 'radio', name: `row${character}`, value: side,
      id: `opt${side === 'front' ? 'Front' : 'Back'}${character}` });
    group.append(element('label', {}, radio, side === 'front' ? ' Front Row' : ' Back Row'));
    return radio;
  });
  return { group, radios };
}

function characterPage(character) {
  const page = element('div', { id: `tabCharacter${character}`, className: 'page' });
  page.setAttribute('role', 'tabpanel');
  page.setAttribute('aria-labelledby', `tab${character}`);
  const made = controls[character];
  const cell = {};
  for (const shape of PageFields) {
    const id = `${shape.field}${character}`;
    if (shape.row) {
      const { group, radios } = rowGroup(character);
      made.set(shape.field, { character, shape, radios });
      cell.Row = [group];
    } else {
      const input = textControl(shape, id);
      made.set(shape.field, { character, shape, input });
      cell[shape.field] = labelled(shape, id, input);
    }
  }
  const restore = element('button', { type: 'button', textContent: 'Restore Status', className: 'action' });
  restore.addEventListener('click', () => runQuickAction(
    described.quickActions.findIndex((a) => a.field === 'Status' && a.character === character)));
  cell.RestoreStatus = [restore];
  cell.HP = [...cell.CurHP, ...cell.MaxHP];
  cell.Weapons = [element('span', { className: 'heading', textContent: 'Weapons:' })];
  const left = element('div', { className: 'column' });
  const right = element('div', { className: 'column' });
  for (const [column, names] of [[left, LeftColumn], [right, RightColumn]]) {
    for (const name of names) column.append(element('div', { className: 'line' }, ...cell[name]));
  }
  const magic = element('div', { className: 'magic' });
  for (let level = 1; level <= 8; ++level) {
    magic.append(element('div', { className: 'line' },
      element('span', { textContent: `Lv. ${level}:`, ariaHidden: 'true' }),
      made.get(`Lv${level}CurMP`).input, made.get(`Lv${level}MaxMP`).input));
  }
  page.append(element('div', { className: 'columns' }, left, right),
    element('span', { className: 'heading', textContent: 'Magic:' }), magic);
  return page;
}

function characterTabs() {
  const tabs = $('tabCharacters');
  for (let character = 1; character <= 4; ++character) {
    const tab = element('button', { type: 'button', id: `tab${character}`, textContent: `Character ${character}` });
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-controls', `tabCharacter${character}`);
    tab.addEventListener('click', () => showPage(character));
    tabs.append(tab);
    $('pages').append(characterPage(character));
  }
  // Arrow keys move between the tabs, as in a desktop tab control.
  tabs.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    const now = Number(document.activeElement.id.replace('tab', '')) || 1;
    const next = ((now - 1 + step + 4) % 4) + 1;
    showPage(next);
    $(`tab${next}`).focus();
    event.preventDefault();
  });
  showPage(1);
}

function showPage(character) {
  for (let n = 1; n <= 4; ++n) {
    const tab = $(`tab${n}`);
    tab.setAttribute('aria-selected', String(n === character));
    tab.tabIndex = n === character ? 0 : -1;
    $(`tabCharacter${n}`).hidden = n !== character;
  }
}

function partyFields() {
  for (const shape of PartyFields) {
    const id = `party${shape.field}`;
    const input = textControl(shape, id);
    partyControls.set(shape.field, { character: 1, shape, input });
    $('partyFields').append(element('div', { className: 'line' }, ...labelled(shape, id, input)));
  }
}

function partyActions() {
  described.quickActions.forEach((action, place) => {
    if (action.field === 'Status') return; // on each character's page
    const button = element('button', { type: 'button', textContent: ActionCaptions[action.field], className: 'action' });
    button.addEventListener('click', () => runQuickAction(place));
    $('partyActions').append(button);
  });
}

function filterChoice() {
  const select = $('cbFilter');
  select.append(element('option', { value: '', textContent: '' }));
  for (const kind of described.kinds) {
    select.append(element('option', { value: kind.name, textContent: kind.filterName }));
  }
  select.addEventListener('change', () => guarded(chooseFilter));
}

// --- What the pages show ---------------------------------------------------------------------

function everyControl() {
  return [partyControls, ...controls.slice(1)].flatMap((made) => [...made.values()]);
}

function valueOf(control) {
  if (control.radios) return control.radios[1].checked ? 'back' : 'front';
  return control.input.value;
}

function shownIn(answer, control) {
  const field = control.shape.field;
  return partyControls.get(field) === control ? answer.party[field]
    : answer.characters[control.character - 1][field];
}

// Fills every control from the core's answer, and notes it as what the file holds.
function show(answer) {
  for (const control of everyControl()) {
    const value = shownIn(answer, control);
    if (control.radios) {
      control.radios[value === 'back' ? 1 : 0].checked = true;
    } else {
      control.input.value = value;
    }
    control.shown = value;
  }
  actedSinceSave = false;
  markUnsaved();
}

// The file is not yet what the pages show: said beside its name, so that no edit goes unseen.
function markUnsaved() {
  $('unsaved').hidden = !edited();
}

function edited() {
  return opened !== null && (actedSinceSave || everyControl().some((c) => valueOf(c) !== c.shown));
}

// What the player changed, in the order a save hands it to the core: a control that shows what
// was read is no edit (the core finds it no change as well), so a list entry standing twice in
// its list keeps the byte it was read from.
function plan() {
  return [...controls.slice(1), partyControls].flatMap((made) => [...made.values()])
    .filter((control) => valueOf(control) !== control.shown)
    .map((control) => ({ character: control.character, field: control.shape.field, text: valueOf(control) }));
}

function controlOf(character, field) {
  return partyControls.get(field) ?? controls[character].get(field);
}

function enable(on) {
  for (const control of everyControl()) {
    for (const input of control.radios ?? [control.input]) input.disabled = !on;
  }
  for (const button of document.querySelectorAll('button.action')) button.disabled = !on;
  $('cmdSave').disabled = !on;
}

// --- Messages --------------------------------------------------------------------------------

class Refused extends Error {}

function say(text) {
  $('failure').textContent = '';
  $('message').textContent = text;
}

function fail(text) {
  $('message').textContent = '';
  $('failure').textContent = text;
}

function answerOf(json) {
  const answer = JSON.parse(json);
  if (answer.error !== undefined) throw new Refused(answer.error);
  return answer;
}

// Every handler ends here: a refusal is shown, never thrown past the page.
async function guarded(handler, ...args) {
  try {
    await handler(...args);
  } catch (failure) {
    if (failure instanceof DOMException && failure.name === 'AbortError') return; // picker closed
    fail(failure instanceof Refused ? failure.message : `${failure.name}: ${failure.message}`);
  }
}

// "Save changes to FILE?", answered save, discard or cancel; Escape cancels, Enter saves.
function askSave() {
  const dialog = $('askSave');
  $('askSaveText').textContent = `Save changes to ${opened.name}?`;
  return new Promise((resolve) => {
    const answered = (answer) => {
      dialog.removeEventListener('cancel', cancelled);
      for (const button of dialog.querySelectorAll('button')) button.onclick = null;
      dialog.close();
      resolve(answer);
    };
    const cancelled = (event) => { event.preventDefault(); answered('cancel'); };
    dialog.addEventListener('cancel', cancelled);
    for (const button of dialog.querySelectorAll('button')) button.onclick = () => answered(button.value);
    dialog.showModal();
  });
}

// Whether the page may let go of what it shows: unchanged, saved, or given up by the player.
async function mayLeave() {
  if (!edited()) return true;
  const answer = await askSave();
  if (answer === 'cancel') return false;
  if (answer === 'save') return save();
  return true;
}

// --- Open ------------------------------------------------------------------------------------

async function readBytes(file) {
  answerOf(core.checkSize(file.name, file.size));
  return new Uint8Array(await file.arrayBuffer());
}

async function openHanded(file, handle) {
  performance.mark('vazode-open');
  const bytes = await readBytes(file);
  const chosen = JSON.parse(core.chooseKind(file.name, bytes.subarray(0, 16)));
  if (chosen.error !== undefined) {
    pending = { name: file.name, handle, bytes };
    $('cbFilter').value = '';
    $('cbFilter').disabled = false;
    $('cbFilter').focus();
    throw new Refused(chosen.error);
  }
  openAs(file.name, chosen.kind, handle, bytes);
}

function openAs(name, kind, handle, bytes) {
  const answer = answerOf(core.openState(name, kind, bytes));
  pending = null;
  opened = { name, kind, handle, bytes };
  show(answer);
  enable(true);
  $('cbFilter').value = kind;
  $('cbFilter').disabled = false;
  $('fileName').textContent = name;
  document.title = `${name} - Velmora Vazode`;
  say('');
  performance.mark('vazode-opened');
}

// The filter changed: the file pending its kind, or the open one, is read as the kind chosen.
async function chooseFilter() {
  const kind = $('cbFilter').value;
  if (pending) {
    if (kind) openAs(pending.name, kind, pending.handle, pending.bytes);
    return;
  }
  if (!opened || kind === opened.kind) return;
  const before = opened.kind;
  $('cbFilter').value = before;
  if (!(await mayLeave())) return;
  openAs(opened.name, kind, opened.handle, opened.bytes);
}

// Asked before the picker shows, as the window asks before its open dialog.
async function load() {
  if (!(await mayLeave())) return;
  if (window.showOpenFilePicker) {
    const [handle] = await window.showOpenFilePicker({ multiple: false });
    await openHanded(await handle.getFile(), handle);
  } else {
    $('fileInput').value = '';
    $('fileInput').click();
  }
}

async function dropped(event) {
  const item = [...event.dataTransfer.items].find((i) => i.kind === 'file');
  if (!item) return;
  // Asked for before the first await: the drop's data is gone after it.
  const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
  const file = item.getAsFile();
  const fileHandle = handle ? await handle : null;
  if (!(await mayLeave())) return;
  await openHanded(file, fileHandle && fileHandle.kind === 'file' ? fileHandle : null);
}

// --- Save and the quick actions --------------------------------------------------------------

function refusalText(answer) {
  if (answer.character === undefined) return answer.error;
  const control = controlOf(answer.character, answer.field);
  if (partyControls.get(answer.field) === control) {
    control.input.focus();
    return `${control.shape.caption}: ${answer.error}`;
  }
  showPage(answer.character);
  (control.radios ? control.radios[0] : control.input).focus();
  return `Character ${answer.character}, ${control.shape.caption}: ${answer.error}`;
}

// The file must still hold what the page opened or last wrote there; the browser writes beside it
// and puts the new file in place on close, so it is never half written.
async function writeBack(handle, bytes) {
  if ((await handle.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
      (await handle.requestPermission({ mode: 'readwrite' })) !== 'granted') {
    throw new Refused(`Cannot save file ${opened.name}: permission denied`);
  }
  const heldNow = new Uint8Array(await (await handle.getFile()).arrayBuffer());
  answerOf(core.checkBeforeWrite(heldNow));
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes);
    await writable.close();
  } catch (failure) {
    await writable.abort().catch(() => {});
    throw new Refused(`Cannot save file ${opened.name}: ${failure.message}`);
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

// The core works the change out and checks every value before any byte changes; a refusal keeps
// what was typed. Only once the file is written (or handed over for download) does the core take
// the change as the state's: a write that fails leaves it as the file still holds it.
async function save() {
  if (!opened) return false;
  performance.mark('vazode-save');
  const answer = JSON.parse(core.prepare(JSON.stringify(plan()), true));
  if (answer.error !== undefined) throw new Refused(refusalText(answer));
  const bytes = core.preparedBytes().slice();
  if (opened.handle) {
    await writeBack(opened.handle, bytes);
    say(`Saved ${opened.name}`);
  } else {
    download(opened.name, bytes);
    say(`${opened.name} was downloaded with the changes`);
  }
  opened.bytes = bytes;
  show(answerOf(core.written()));
  performance.mark('vazode-saved');
  return true;
}

function runQuickAction(place) {
  guarded(() => {
    if (!opened) return;
    const answer = answerOf(core.quickAction(place));
    const action = described.quickActions[place];
    const control = partyControls.get(action.field);
    if (control) {
      control.input.value = answer.party[action.field];
      control.shown = control.input.value;
    }
    actedSinceSave = true;
    say(answer.message);
    markUnsaved();
  });
}

// --- Start -----------------------------------------------------------------------------------

partyFields();
characterTabs();
core = await coreLoading;
described = JSON.parse(core.describe());
listOf('jobs');
listOf('items');
partyActions();
filterChoice();
enable(false);
$('cmdLoad').addEventListener('click', () => guarded(load));
$('cmdSave').addEventListener('click', () => guarded(save));
$('fileInput').addEventListener('change', () => {
  const [file] = $('fileInput').files;
  if (file) guarded(openHanded, file, null);
});
$('pages').addEventListener('input', markUnsaved);
$('partyFields').addEventListener('input', markUnsaved);
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  guarded(dropped, event);
});
window.addEventListener('beforeunload', (event) => {
  if (edited()) event.preventDefault();
});
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch((failure) => fail(`Offline use: ${failure.message}`));
}
$('cmdLoad').disabled = false;
performance.mark('vazode-ready');
document.body.dataset.ready = 'true';
