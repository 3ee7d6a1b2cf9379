// The window's drop-down lists in a page, as the ARIA combobox pattern has them: the box takes
// typing, which narrows the list below it to the entries that hold the text; the arrow keys move
// through the list, Enter or a tap takes an entry, Escape closes it. Where a name stands twice
// each entry shows its byte, so that either can be chosen, and a byte beyond the list is shown as
// such, not as an empty box.
import { element } from './dom.js';

const hex = (byte) => `0x${byte.toString(16).toUpperCase().padStart(2, '0')}`;

// input: the box; entries: the list's names in the order of their bytes; listName: what the list
// is called ("Jobs"); onChosen: told when an entry is taken from the list.
export function listBox(input, entries, listName, onChosen) {
  const counts = new Map();
  for (const name of entries) counts.set(name, (counts.get(name) ?? 0) + 1);
  const standsTwice = (name) => counts.get(name) > 1;

  const list = element('ul', { id: `${input.id}Options`, className: 'options', hidden: true });
  list.setAttribute('role', 'listbox');
  list.setAttribute('aria-label', listName);
  const note = element('span', { id: `${input.id}Byte`, className: 'entry-byte' });
  const toggle = element('button', {
    type: 'button',
    tabIndex: -1,
    className: 'toggle',
    textContent: '▾',
  });
  toggle.setAttribute(
    'aria-label',
    `${input.getAttribute('aria-label')}: show the ${listName.toLowerCase()}`,
  );
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-expanded', 'false');
  input.setAttribute('aria-controls', list.id);
  input.setAttribute('aria-describedby', note.id);

  let shownText = '';
  let shownByte; // as read from the file
  let chosen; // the byte of the entry taken from the list since
  let typed = false; // typing narrows the list; a text as read or chosen does not
  let offered = []; // the bytes the open list shows, in its order
  let active = -1; // the place in offered the arrow keys are at

  // The entry the box stands for now, if any one: chosen, or as read while the text is as read.
  const current = () => chosen ?? (input.value === shownText ? shownByte : undefined);

  function sayByte() {
    const byte = current();
    note.textContent =
      byte === undefined
        ? ''
        : byte >= entries.length
          ? `byte ${hex(byte)}, beyond the list`
          : standsTwice(entries[byte])
            ? `byte ${hex(byte)}`
            : '';
  }

  function setActive(place) {
    active = place;
    for (const [at, option] of [...list.children].entries())
      option.classList.toggle('active', at === place);
    if (place < 0) {
      input.removeAttribute('aria-activedescendant');
      return;
    }
    const option = list.children[place];
    input.setAttribute('aria-activedescendant', option.id);
    keepInView(option);
  }

  // The list scrolls to the entry, the page does not: scrolling the page would move the box away
  // from the finger or the keyboard.
  function keepInView(option) {
    const top = option.offsetTop;
    const bottom = top + option.offsetHeight;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight)
      list.scrollTop = bottom - list.clientHeight;
  }

  // The list takes the room the screen has below the box: a phone's screen, above its keyboard,
  // shows most of it. Where there is too little, the page first moves the box up as far as it can.
  function fitToScreen() {
    const seen = window.visualViewport;
    const screenBottom = () => (seen ? seen.offsetTop + seen.height : innerHeight);
    const height = seen ? seen.height : innerHeight;
    const finger = matchMedia('(pointer: coarse)').matches;
    const wanted = Math.min(list.scrollHeight, height * 0.8, finger ? Infinity : 384);
    const room = () => screenBottom() - input.getBoundingClientRect().bottom - 8;
    if (room() < wanted)
      window.scrollBy(0, Math.min(input.getBoundingClientRect().top - 8, wanted - room()));
    list.style.maxHeight = `${Math.max(room(), 120)}px`;
  }

  function close() {
    list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    setActive(-1);
  }

  function option(byte) {
    const name = entries[byte];
    const made = element('li', { id: `${input.id}Option${byte}` }, name);
    if (standsTwice(name))
      made.append(element('span', { className: 'entry-byte', textContent: ` byte ${hex(byte)}` }));
    made.setAttribute('role', 'option');
    made.setAttribute('aria-selected', String(byte === current()));
    made.addEventListener('pointerdown', (event) => event.preventDefault()); // the box keeps the focus
    made.addEventListener('click', () => choose(byte));
    return made;
  }

  // Opens the list, narrowed by what was typed, at the entry the box stands for.
  function open() {
    const wanted = typed ? input.value.trim().toLowerCase() : '';
    offered = entries
      .map((_, byte) => byte)
      .filter((byte) => entries[byte].toLowerCase().includes(wanted));
    list.replaceChildren(...offered.map(option));
    list.hidden = offered.length === 0;
    input.setAttribute('aria-expanded', String(!list.hidden));
    if (!list.hidden) fitToScreen();
    setActive(-1);
    return offered.indexOf(current());
  }

  // Opened by the arrow or a tap: at the entry the box stands for, in the middle of the list.
  function openAtCurrent() {
    const at = open();
    if (at < 0) return;
    setActive(at);
    const option = list.children[at];
    list.scrollTop = option.offsetTop - (list.clientHeight - option.offsetHeight) / 2;
  }

  function choose(byte) {
    input.value = entries[byte];
    chosen = byte;
    typed = false;
    close();
    sayByte();
    onChosen();
  }

  function step(by) {
    if (list.hidden) {
      const at = open();
      if (offered.length > 0) setActive(at >= 0 ? at : by > 0 ? 0 : offered.length - 1);
      return;
    }
    setActive(Math.min(Math.max(active + by, 0), offered.length - 1));
  }

  input.addEventListener('input', () => {
    chosen = undefined;
    typed = true;
    sayByte();
    if (document.activeElement === input) open();
  });
  // Each key's act; one that answers false leaves the key to the box.
  const keys = {
    ArrowDown: (event) => {
      if (event.altKey) open();
      else step(1);
    },
    ArrowUp: (event) => {
      if (event.altKey) close();
      else step(-1);
    },
    PageDown: () => {
      if (list.hidden) return false;
      step(10);
    },
    PageUp: () => {
      if (list.hidden) return false;
      step(-10);
    },
    Enter: () => {
      if (list.hidden || active < 0) return false;
      choose(offered[active]);
      return true;
    },
    Escape: () => {
      if (list.hidden) return false;
      close();
      return true;
    },
  };
  input.addEventListener('keydown', (event) => {
    const act = keys[event.key];
    if (!act || act(event) === false) return;
    event.preventDefault();
    event.stopPropagation(); // an open list's Escape is not the page's
  });
  input.addEventListener('blur', close);
  // A finger that taps the box means its list, as a phone's own lists open; a mouse's click only
  // puts the caret.
  let pointer = 'mouse';
  input.addEventListener('pointerdown', (event) => {
    pointer = event.pointerType;
  });
  input.addEventListener('click', () => {
    if (pointer !== 'mouse' && list.hidden && !input.disabled) openAtCurrent();
  });
  toggle.addEventListener('pointerdown', (event) => event.preventDefault());
  toggle.addEventListener('click', () => {
    if (input.disabled) return;
    input.focus();
    if (!list.hidden) {
      close();
      return;
    }
    openAtCurrent();
  });

  return {
    box: element('span', { className: 'combo' }, input, toggle, list),
    note,
    toggle,
    // The text and byte as read from the file.
    show(text, byte) {
      input.value = text;
      shownText = text;
      shownByte = byte;
      chosen = undefined;
      typed = false;
      close();
      sayByte();
    },
    // The byte of the entry taken from the list, while the box still shows its name.
    chosenEntry: () =>
      chosen !== undefined && entries[chosen] === input.value ? chosen : undefined,
    // Another entry than the one read was taken, though it may have the same name.
    otherEntryChosen() {
      const entry = this.chosenEntry();
      return entry !== undefined && entry !== shownByte;
    },
  };
}
