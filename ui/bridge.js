// The window's bridge: the backend's commands and events, reached through one global
// that the window injects before the page runs. A page opened elsewhere has none.

const BRIDGE_NAME = 'kestrix';

export function bridge() {
  const b = globalThis[BRIDGE_NAME];
  return b && typeof b.invoke === 'function' ? b : null;
}

// The window names the platform it runs on, so that the page writes commands for that
// platform's shells; a page without it writes them for Windows.
export function platform() {
  const b = bridge();
  return b && b.platform === 'posix' ? 'posix' : 'windows';
}

export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// The bridge may hand over an object result or payload as JSON text. Only those
// are parsed: a text result such as a chosen path ("null", "42") must stay text.
export function parsedObject(value) {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}
