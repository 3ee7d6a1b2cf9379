// The page's elements, found and made, and what it says: a message, or a failure. A file's name
// in either is written as vazode writes it and isolated from the page's own words around it.
import { Refused } from './core.js';

export const $ = (id) => document.getElementById(id);

export function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

const Written = { '\n': '\\n', '\t': '\\t', '\r': '\\r' };
const hex2 = (c) => c.charCodeAt(0).toString(16).padStart(2, '0');

// A control character in a file's name is written out, as vazode writes it, never acted on (a BEL
// shown as a box, a line break breaking the message).
export function shownName(name) {
  return name.replace(
    /\p{Cc}/gu,
    (c) => Written[c] ?? (c <= '\u007f' ? `\\x${hex2(c)}` : `\\u00${hex2(c)}`),
  );
}

// A title cannot isolate a name: the marks that turn text around are written out there as well.
export function titleName(name) {
  return shownName(name).replace(
    /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16)}`,
  );
}

let names = []; // the names of the files the page holds or is opening

// The files whose names the page's words may hold; the longest are looked for first, so that a
// name inside another is not isolated on its own.
export function namesShown(...given) {
  names = [...new Set(given.filter(Boolean).map(shownName))].sort((a, b) => b.length - a.length);
}

// The text with each file name it holds in a <bdi>: a name of right-to-left letters or with a
// right-to-left override turns only itself around.
export function withNames(text) {
  const written = shownName(text);
  const parts = [];
  let rest = written;
  while (rest) {
    let first = null;
    for (const name of names) {
      const at = rest.indexOf(name);
      if (at >= 0 && (first === null || at < first.at)) first = { at, name };
    }
    if (!first) break;
    if (first.at > 0) parts.push(rest.slice(0, first.at));
    parts.push(element('bdi', { textContent: first.name }));
    rest = rest.slice(first.at + first.name.length);
  }
  if (rest) parts.push(rest);
  return parts;
}

// Where the failure's words stand away from their home under the message: beside a refused box,
// for the next failure only.
let away = null;

export function failBeside(spot) {
  homeFailure();
  spot.append($('failure'));
  away = { spot, fresh: true };
}

function homeFailure() {
  if (!away) return;
  $('message').after($('failure'));
  away.spot.remove();
  away = null;
}

export function say(text) {
  homeFailure();
  $('failure').replaceChildren();
  $('message').replaceChildren(...withNames(text));
}

export function fail(text) {
  if (away?.fresh) away.fresh = false;
  else homeFailure();
  $('message').replaceChildren();
  $('failure').replaceChildren(...withNames(text));
}

// Every handler ends here: a refusal is shown, never thrown past the page.
export async function guarded(handler, ...args) {
  try {
    await handler(...args);
  } catch (failure) {
    if (failure instanceof DOMException && failure.name === 'AbortError') return; // picker closed
    fail(failure instanceof Refused ? failure.message : `${failure.name}: ${failure.message}`);
  }
}
