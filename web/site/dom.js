// The page's elements, found and made, and what it says: a message, or a failure.
import { Refused } from './core.js';

export const $ = (id) => document.getElementById(id);

export function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

export function say(text) {
  $('failure').textContent = '';
  $('message').textContent = text;
}

export function fail(text) {
  $('message').textContent = '';
  $('failure').textContent = text;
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
