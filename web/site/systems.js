// The system the player's emulators run on, as the browser reports it, and the one the page shows
// the emulators' folders for: the reported one, or another the player chose.

// Android reports a Linux platform in some browsers; its user agent still names it.
export function reportedSystem() {
  const said = navigator.userAgentData?.platform || navigator.platform || navigator.userAgent;
  if (/android/i.test(said) || /android/i.test(navigator.userAgent)) return 'Android';
  if (/\bwin/i.test(said)) return 'Windows';
  if (/\bmac/i.test(said)) return 'macOS';
  return 'Linux';
}

let chosen = null;

export function shownSystem() {
  return chosen ?? reportedSystem();
}

export function showSystem(system) {
  chosen = system;
}
