// The desktop window's character pages and the party's boxes, built from the core's description:
// each box's label and caption, the width typing may fill, its list, and the order a save hands
// the boxes to the core. Only where a box stands is the page's own, as the window lays it out.
import { $, element, failBeside } from './dom.js';
import { listBox } from './lists.js';

const LeftColumn = [
  'Name',
  'Level',
  'Job',
  'HP',
  'Skill',
  'Str',
  'Agi',
  'Vit',
  'Spi',
  'Int',
  'Exp',
];
const RightColumn = [
  'RestoreStatus',
  'Row',
  'Weapons',
  'RHand',
  'RHandNum',
  'LHand',
  'LHandNum',
  'Head',
  'Body',
  'Misc',
];

let characterCount = 0;
const characters = []; // [character - 1]: field → control, in save order
const partyControls = new Map();
let showing = false; // a state is shown
let actedSinceSave = false;
let enabled = false; // the controls take edits
let lists = {}; // a list's name → its entries
let refused = null; // the control of the refused edit, marked until it is edited or saved again
let shownPage = 1;
let buildRest = null; // builds the character pages not yet built, while any are not

// --- Building the controls -------------------------------------------------------------------

function textControl(box, id) {
  const input = element('input', { id, type: 'text', autocomplete: 'off', spellcheck: false });
  input.setAttribute('aria-label', box.caption);
  if (box.list) input.className = 'entry';
  if (box.typingLimit) {
    heldToWidth(input, box.typingLimit);
    input.size = box.typingLimit + 1;
  }
  if (box.shown === 'number') input.inputMode = 'numeric';
  input.disabled = !enabled;
  return input;
}

// Typing or pasting that would make the text longer than the box takes is taken back whole, as
// the window takes it back: never cut to fit ("255" in a box of two stays what it was, not "25").
// A value read wider than the box is shown as read, and may still be shortened.
// What the box held before an input is noted on focus and after every input as well, for an input
// that comes without a beforeinput (an autofill, a driven browser).
function heldToWidth(input, width) {
  let before = '';
  const note = () => {
    before = input.value;
  };
  input.addEventListener('focus', note);
  input.addEventListener('beforeinput', note);
  input.addEventListener('input', (event) => {
    if (input.value.length > width && input.value.length > before.length) {
      input.value = before;
      event.stopImmediatePropagation(); // no edit was made
      return;
    }
    note();
  });
}

function labelled(box, id, control) {
  const label = element('label', { htmlFor: id, textContent: box.label });
  label.setAttribute('aria-hidden', 'true'); // the control's own name is the caption
  return [label, control];
}

function rowGroup(box, character) {
  const group = element(
    'fieldset',
    { className: 'row' },
    element('legend', { textContent: box.label }),
  );
  const radios = ['front', 'back'].map((side) => {
    const radio = element('input', {
      type: 'radio',
      name: `row${character}`,
      value: side,
      id: `opt${side === 'front' ? 'Front' : 'Back'}${character}`,
      disabled: !enabled,
    });
    group.append(element('label', {}, radio, side === 'front' ? ' Front Row' : ' Back Row'));
    return radio;
  });
  return { group, radios };
}

// The magic grid: one row a level, its boxes those that share the level's label, under the
// columns' headings. The roles are spelt out: the grid's CSS display would otherwise drop them.
function magicGrid(boxes, made) {
  const lines = new Map();
  for (const box of boxes.filter((b) => b.magic)) {
    if (!lines.has(box.label)) lines.set(box.label, []);
    lines.get(box.label).push(made.get(box.field).input);
  }
  const withRole = (tag, role, properties, ...children) => {
    const made = element(tag, properties, ...children);
    made.setAttribute('role', role);
    return made;
  };
  const heading = (text) => withRole('th', 'columnheader', { scope: 'col', textContent: text });
  const head = withRole(
    'thead',
    'rowgroup',
    {},
    withRole('tr', 'row', {}, withRole('td', 'cell', {}), heading('Current'), heading('Maximum')),
  );
  const body = withRole('tbody', 'rowgroup', {});
  for (const [label, inputs] of lines) {
    body.append(
      withRole(
        'tr',
        'row',
        {},
        withRole('th', 'rowheader', { scope: 'row', textContent: label }),
        ...inputs.map((input) => withRole('td', 'cell', {}, input)),
      ),
    );
  }
  return withRole('table', 'table', { className: 'magic' }, head, body);
}

function characterPage(description, character, restoreStatus) {
  const page = element('div', {
    id: `tabCharacter${character}`,
    className: 'page',
    hidden: character !== shownPage,
  });
  page.setAttribute('role', 'tabpanel');
  page.setAttribute('aria-labelledby', `tab${character}`);
  const made = new Map();
  const cell = {};
  for (const box of description.pageBoxes) {
    const id = `${box.field}${character}`;
    if (box.shown === 'row') {
      const { group, radios } = rowGroup(box, character);
      made.set(box.field, { character, box, radios });
      cell[box.field] = [group];
    } else if (box.list) {
      const input = textControl(box, id);
      const list = listBox(input, lists[box.list], box.listTitle, markUnsaved);
      list.toggle.disabled = !enabled;
      made.set(box.field, { character, box, input, list });
      cell[box.field] = [...labelled(box, id, list.box), list.note];
    } else {
      const input = textControl(box, id);
      made.set(box.field, { character, box, input });
      cell[box.field] = labelled(box, id, input);
    }
  }
  characters[character - 1] = made;
  cell.RestoreStatus = [restoreStatus];
  cell.HP = [...cell.CurHP, ...cell.MaxHP];
  cell.Weapons = [element('span', { className: 'heading', textContent: 'Weapons:' })];
  const left = element('div', { className: 'column' });
  const right = element('div', { className: 'column' });
  for (const [column, names] of [
    [left, LeftColumn],
    [right, RightColumn],
  ]) {
    for (const name of names) column.append(element('div', { className: 'line' }, ...cell[name]));
  }
  page.append(
    element('div', { className: 'columns' }, left, right),
    element('span', { className: 'heading', textContent: 'Magic:' }),
    magicGrid(description.pageBoxes, made),
  );
  return page;
}

// quickAction(place) runs the quick action at its place in the description's list.
function actionButton(action, place, quickAction) {
  const button = element('button', {
    type: 'button',
    textContent: action.caption,
    className: 'action',
    disabled: !enabled,
  });
  button.addEventListener('click', () => quickAction(place));
  return button;
}

function characterTabs(description, quickAction) {
  const tabs = $('tabCharacters');
  for (let character = 1; character <= characterCount; ++character) {
    const tab = element('button', {
      type: 'button',
      id: `tab${character}`,
      textContent: `Character ${character}`,
    });
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-controls', `tabCharacter${character}`);
    tab.addEventListener('click', () => showPage(character));
    tabs.append(tab);
  }
  const pageOf = (character) => {
    const place = description.quickActions.findIndex(
      (a) => a.ofACharacter && a.character === character,
    );
    return characterPage(
      description,
      character,
      actionButton(description.quickActions[place], place, quickAction),
    );
  };
  // The first page is what a player sees first; the others are built afterwards, a page a task so
  // that no long task holds a slow phone's page, or all at once where anything needs them before.
  $('pages').append(pageOf(1));
  let built = 1;
  const buildNext = () => {
    $('pages').append(pageOf(++built));
    if (built === characterCount) buildRest = null;
  };
  buildRest =
    built < characterCount
      ? () => {
          while (buildRest) buildNext();
        }
      : null;
  const later = () =>
    setTimeout(() => {
      if (!buildRest) return;
      buildNext();
      later();
    }, 0);
  later();
  // Arrow keys move between the tabs, as in a desktop tab control; Home and End go to the first
  // and the last.
  tabs.addEventListener('keydown', (event) => {
    const now = Number(document.activeElement.id.replace('tab', '')) || 1;
    const next = {
      ArrowRight: (now % characterCount) + 1,
      ArrowLeft: ((now + characterCount - 2) % characterCount) + 1,
      Home: 1,
      End: characterCount,
    }[event.key];
    if (!next) return;
    showPage(next);
    $(`tab${next}`).focus();
    event.preventDefault();
  });
  showPage(1);
}

function showPage(character) {
  shownPage = character;
  if (character !== 1) buildRest?.();
  for (let n = 1; n <= characterCount; ++n) {
    const tab = $(`tab${n}`);
    tab.setAttribute('aria-selected', String(n === character));
    tab.tabIndex = n === character ? 0 : -1;
    const page = $(`tabCharacter${n}`);
    if (page) page.hidden = n !== character;
  }
}

function partyBoxes(description, quickAction) {
  for (const box of description.partyBoxes) {
    const id = `party${box.field}`;
    const input = textControl(box, id);
    partyControls.set(box.field, { character: 1, box, input });
    $('partyFields').append(element('div', { className: 'line' }, ...labelled(box, id, input)));
  }
  description.quickActions.forEach((action, place) => {
    if (action.ofACharacter) return; // on each character's page
    $('partyActions').append(actionButton(action, place, quickAction));
  });
}

// Every control, from the core's description; none is enabled until a state is shown.
export function build(description, quickAction) {
  characterCount = description.characterCount;
  lists = description.lists;
  partyBoxes(description, quickAction); // every control is made disabled until a state is shown
  characterTabs(description, quickAction);
  $('pages').addEventListener('input', markUnsaved);
  $('partyFields').addEventListener('input', markUnsaved);
  for (const place of [$('pages'), $('partyFields')]) {
    place.addEventListener('input', (event) => {
      if (refused?.input === event.target) unmarkRefused();
    });
  }
}

// --- What the pages show ---------------------------------------------------------------------

function everyControl() {
  buildRest?.();
  return [partyControls, ...characters].flatMap((made) => [...made.values()]);
}

function valueOf(control) {
  if (control.radios) return control.radios[1].checked ? 'back' : 'front';
  return control.input.value;
}

function differs(control) {
  return valueOf(control) !== control.shown || control.list?.otherEntryChosen() === true;
}

function shownIn(answer, control) {
  const field = control.box.field;
  return partyControls.get(field) === control
    ? answer.party[field]
    : answer.characters[control.character - 1][field];
}

function typedIn(control) {
  return `${valueOf(control)}\u0000${control.list?.chosenEntry() ?? ''}`;
}

// What every control holds as a save takes the pages' edits.
export function typed() {
  return new Map(everyControl().map((control) => [control, typedIn(control)]));
}

// Fills every control from the core's answer, and notes it as what the file holds. After a save
// (typedAtSave: what the controls held when it took the edits), what the player typed while the
// save was under way stays in its box, an edit still to save.
export function show(answer, typedAtSave = null) {
  for (const control of everyControl()) {
    const value = shownIn(answer, control);
    if (typedAtSave && typedAtSave.get(control) !== typedIn(control)) {
      control.shown = value;
      continue;
    }
    if (control.radios) {
      control.radios[value === 'back' ? 1 : 0].checked = true;
    } else if (control.list) {
      control.list.show(value, answer.listBytes[control.character - 1][control.box.field]);
    } else {
      control.input.value = value;
    }
    control.shown = value;
  }
  unmarkRefused();
  showing = true;
  actedSinceSave = false;
  markUnsaved();
}

// A quick action changed the state: a party box it changed shows the new value as read.
export function quickActed(action, answer) {
  const control = partyControls.get(action.field);
  if (control) {
    control.input.value = answer.party[action.field];
    control.shown = control.input.value;
  }
  actedSinceSave = true;
  markUnsaved();
}

// The file is not yet what the pages show: said beside its name, so that no edit goes unseen.
// Save waits for something to save.
function markUnsaved() {
  $('unsaved').hidden = !edited();
  $('cmdSave').disabled = !enabled || !edited();
}

export function edited() {
  return showing && (actedSinceSave || everyControl().some(differs));
}

// What the player changed, in the order a save hands it to the core: a control that shows what
// was read is no edit (the core finds it no change as well), so a list entry standing twice in
// its list keeps the byte it was read from, unless the other was taken from the list.
export function plan() {
  unmarkRefused();
  buildRest?.();
  return [...characters, partyControls]
    .flatMap((made) => [...made.values()])
    .filter(differs)
    .map((control) => {
      const edit = {
        character: control.character,
        field: control.box.field,
        text: valueOf(control),
      };
      const entry = control.list?.chosenEntry();
      return entry === undefined ? edit : { ...edit, entry };
    });
}

// The refused control is marked invalid, and the failure's words are its description.
function markRefused(control) {
  refused = control;
  control.input.setAttribute('aria-invalid', 'true');
  const described = control.input.getAttribute('aria-describedby');
  control.input.setAttribute('aria-describedby', described ? `${described} failure` : 'failure');
}

function unmarkRefused() {
  if (!refused) return;
  const { input } = refused;
  input.removeAttribute('aria-invalid');
  const described = (input.getAttribute('aria-describedby') ?? '')
    .split(' ')
    .filter((id) => id && id !== 'failure');
  if (described.length > 0) input.setAttribute('aria-describedby', described.join(' '));
  else input.removeAttribute('aria-describedby');
  refused = null;
}

// Where a refusal's words stand: just above the line of the refused box, a row of its own in the
// MP table.
function refusalSpot(input) {
  const row = input.closest('tr');
  if (row) {
    const cell = element('td', { colSpan: 3 });
    cell.setAttribute('role', 'cell');
    const spot = element('tr', { className: 'refusal-row' }, cell);
    spot.setAttribute('role', 'row');
    row.before(spot);
    return cell;
  }
  const spot = element('div', { className: 'refusal-spot' });
  (input.closest('.line') ?? input).before(spot);
  return spot;
}

// The control of a refused edit is shown and takes the focus, the core's words just above it;
// both are moved to the top of the screen, which no on-screen keyboard covers.
export function showRefused(answer) {
  if (answer.character === undefined) return;
  buildRest?.();
  const control =
    partyControls.get(answer.field) ?? characters[answer.character - 1].get(answer.field);
  if (!partyControls.has(answer.field)) showPage(answer.character);
  const focused = control.radios ? control.radios[0] : control.input;
  if (!control.radios) markRefused(control);
  const spot = refusalSpot(focused);
  failBeside(spot);
  focused.focus({ preventScroll: true });
  spot.scrollIntoView({ block: 'start' });
}

export function enable(on) {
  enabled = on;
  for (const control of everyControl()) {
    for (const input of control.radios ?? [control.input]) input.disabled = !on;
    if (control.list) control.list.toggle.disabled = !on;
  }
  for (const button of document.querySelectorAll('button.action')) button.disabled = !on;
  markUnsaved();
}
