// Debian's Chromium and Debian's Firefox ESR, headless, as this machine allows them (no sandbox as
// root, no network of their own), driven by playwright-core (Firefox over WebDriver BiDi, which
// Debian's build speaks); ended by their PIDs, each wait bounded.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, firefox } from 'playwright-core';

const ChromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

// Nothing of Firefox's own reaches beyond the machine: no updates, reports, studies or captive
// portal checks, no safe-browsing lists.
const FirefoxPrefs = {
  'app.update.enabled': false,
  'app.normandy.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'toolkit.telemetry.enabled': false,
  'dom.serviceWorkers.testing.enabled': true,
};

export const Engines = {
  chromium: {
    type: chromium,
    name: 'Chromium',
    options: () => ({ executablePath: '/usr/bin/chromium', args: ChromiumFlags }),
  },
  firefox: {
    type: firefox,
    name: 'Firefox',
    options: (coarsePointer) => ({
      channel: 'moz-firefox',
      executablePath: '/usr/bin/firefox-esr',
      // Firefox takes a phone's pointer from its profile, not from a context's settings.
      firefoxUserPrefs: {
        ...FirefoxPrefs,
        ...(coarsePointer ? { 'ui.primaryPointerCapabilities': 1 } : {}),
      },
    }),
  },
};

// Asked to end first, then killed.
async function endProcess(pid, ask) {
  const alive = () => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  await Promise.race([ask().catch(() => {}), new Promise((r) => setTimeout(r, 10000))]);
  for (let waited = 0; alive() && waited < 50; ++waited) {
    if (waited === 20) process.kill(pid, 'SIGKILL');
    await new Promise((r) => setTimeout(r, 100));
  }
}

// { browser, end, downloads }: a connected browser of ENGINE ('chromium' or 'firefox'), how to end
// its process, and the folder its downloads land in. With coarsePointer, a browser that takes its
// pointer for a finger where the engine cannot say so for one context.
export async function startBrowser(engine, { coarsePointer = false } = {}) {
  const { type, options } = Engines[engine];
  // Firefox keeps what the launcher does not give it a place for in $HOME; this keeps it away.
  const home = mkdtempSync(join(tmpdir(), `vazode-${engine}-`));
  const downloads = join(home, 'downloads');
  // The driver speaks to its browser over 127.0.0.1 itself, not `localhost`, which may be ::1.
  const server = await type.launchServer({
    host: '127.0.0.1',
    headless: true,
    timeout: 60000,
    ...options(coarsePointer),
    downloadsPath: downloads,
    env: { ...process.env, HOME: home },
  });
  const pid = server.process().pid;
  const browser = await type.connect(server.wsEndpoint());
  const end = () =>
    endProcess(pid, async () => {
      await browser.close().catch(() => {});
      await server.close();
    }).finally(() => rmSync(home, { recursive: true, force: true }));
  return { browser, end, downloads };
}
