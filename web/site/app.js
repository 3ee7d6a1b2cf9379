// The page: the desktop window's four character pages, the party's boxes and the quick actions
// over the core's one open save state. Every box's words, width and value rule and the reason of
// every refusal are the core's; the page hands it what the player typed and shows what it answers.
// The page's own words are few: its headings (pages.js) and what it says of opening, saving and
// downloading a file (file.js).
// Here the parts are wired: the core (core.js), the pages (pages.js) and the file (file.js).
import * as core from './core.js';
import { $, element, fail, guarded, say } from './dom.js';
import * as file from './file.js';
import * as pages from './pages.js';
import { showSystem, shownSystem } from './systems.js';

let description;

function quickAction(place) {
  guarded(() =>
    core.serially(async () => {
      if (!file.isOpen()) return;
      const answer = await core.quickAction(place);
      pages.quickActed(description.quickActions[place], answer);
      say(answer.message);
    }),
  );
}

// A call the core takes long over (a file it inflates far before it can answer) is shown as the
// page at work on the file, and cleared once the core has answered; a quick one says nothing, so
// that no word flickers past.
const WorkingAfter = 150; // ms
function showWorking() {
  const word = $('working');
  let showing = null;
  core.onWorking((working) => {
    clearTimeout(showing);
    if (working)
      showing = setTimeout(() => {
        word.textContent = 'Working on the file…';
      }, WorkingAfter);
    else word.textContent = '';
  });
}

// A new build's worker took over: the page offers to reload into it, once nothing is unsaved (the
// "not saved yet" mark is hidden) so that a reload never costs an edit. The first worker to take
// a page that had none is no new build.
function offerUpdates() {
  let controlled = navigator.serviceWorker.controller !== null;
  let notice = null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (!controlled) {
      controlled = true;
      return;
    }
    if (notice) return;
    const reload = element('button', { type: 'button', textContent: 'Reload' });
    reload.addEventListener('click', () => location.reload());
    notice = element(
      'div',
      { id: 'updateNotice', className: 'update-notice', hidden: true },
      element('span', { textContent: 'A new version of the page is ready. ' }),
      reload,
    );
    notice.setAttribute('role', 'status');
    (document.querySelector('main') ?? document.body).prepend(notice);
    const showWhenSaved = () => {
      notice.hidden = pages.edited();
    };
    new MutationObserver(showWhenSaved).observe($('unsaved'), {
      attributes: true,
      attributeFilter: ['hidden'],
    });
    showWhenSaved();
  });
  // A page left open still hears of a new build when the player comes back to it.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      navigator.serviceWorker
        .getRegistration()
        .then((r) => r?.update())
        .catch(() => {});
    }
  });
}

// A folder's name may break after each slash on a narrow screen, and only there.
function withBreaks(text) {
  return text.split(/(?<=\/)/).flatMap((part, at) => (at === 0 ? [part] : [element('wbr'), part]));
}

// Where the emulator keeps its states on the system the page shows them for.
function foundOn(emulator, system) {
  return emulator.foundOn[system] ?? `${emulator.name} has no version for ${system}`;
}

// The folders are shown for the system the browser reports; the player may ask for another's.
function listEmulators() {
  const rows = document.querySelector('#emulators tbody');
  const system = $('cbSystem');
  // Each cell carries its column's heading, which a phone's narrow page shows beside it.
  const headings = [...document.querySelectorAll('#emulators thead th')].map(
    (th) => th.textContent,
  );
  const cells = (...contents) =>
    contents.map((content, column) => {
      const cell = element('td', {}, ...content);
      cell.dataset.column = headings[column];
      return cell;
    });
  const show = () => {
    rows.replaceChildren(
      ...description.emulators.map((emulator) => {
        const kind = description.kinds.find((k) => k.name === emulator.kind);
        return element(
          'tr',
          {},
          ...cells(
            [emulator.name],
            [element('code', { textContent: kind.pattern })],
            [kind.filterName],
            withBreaks(foundOn(emulator, shownSystem())),
          ),
        );
      }),
    );
  };
  system.append(
    ...description.systems.map((name) => element('option', { value: name, textContent: name })),
  );
  system.value = shownSystem();
  system.addEventListener('change', () => {
    showSystem(system.value);
    show();
  });
  show();
}

// Built before the first await: the module holds the first paint until it has run, so the page
// shows its controls where they stay.
async function start() {
  if ('serviceWorker' in navigator) offerUpdates();
  try {
    description = JSON.parse($('description').textContent);
  } catch (failure) {
    fail(`The editor's description could not be read: ${failure.message}`);
    return;
  }
  pages.build(description, quickAction);
  file.setUp(description);
  listEmulators();
  showWorking();
  try {
    await core.loading;
  } catch (failure) {
    fail(`The editor's core could not be loaded: ${failure.message}`);
    return;
  }
  $('cmdLoad').addEventListener('click', () => guarded(file.load));
  $('cmdSave').addEventListener('click', () => guarded(file.save));
  $('cmdAsOpened').addEventListener('click', () => guarded(file.downloadAsOpened));
  $('fileInput').addEventListener('change', () => {
    const [chosen] = $('fileInput').files;
    if (chosen) guarded(file.openHanded, chosen, null);
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    guarded(file.dropped, event);
  });
  window.addEventListener('beforeunload', (event) => {
    if (pages.edited()) event.preventDefault();
  });
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker
      .register('sw.js')
      .catch((failure) => fail(`Offline use: ${failure.message}`));
  }
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer((launch) => {
      const [handle] = launch.files ?? [];
      if (handle && handle.kind === 'file') guarded(file.launched, handle);
    });
  }
  $('cmdLoad').disabled = false;
  performance.mark('vazode-ready');
  document.body.dataset.ready = 'true';
}

start();
