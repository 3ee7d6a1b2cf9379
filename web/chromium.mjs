// Debian's Chromium, headless, as this machine allows it (no sandbox as root, no network of its
// own), driven by playwright-core; ended by its PID, each wait bounded.
import { chromium } from 'playwright-core';

const Flags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage'];

// Asked to end first, then killed.
async function endProcess(pid, ask) {
  const alive = () => { try { process.kill(pid, 0); return true; } catch { return false; } };
  await Promise.race([ask().catch(() => {}), new Promise((r) => setTimeout(r, 10000))]);
  for (let waited = 0; alive() && waited < 50; ++waited) {
    if (waited === 20) process.kill(pid, 'SIGKILL');
    await new Promise((r) => setTimeout(r, 100));
  }
}

// { browser, end }: a connected browser, and how to end its process.
export async function startChromium() {
  const server = await chromium.launchServer({ executablePath: '/usr/bin/chromium', headless: true,
    args: Flags, timeout: 60000 });
  const pid = server.process().pid;
  const browser = await chromium.connect(server.wsEndpoint());
  const end = () => endProcess(pid, async () => {
    await browser.close().catch(() => {});
    await server.close();
  });
  return { browser, end };
}
