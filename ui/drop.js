// Paths from outside the page: files and folders dropped on the window, a start on paths,
// a second start. The window tells what each path is; the page decides what it checks, or
// says why it checks nothing.

import { $ } from './dom.js';

export const NOT_LOCAL = 'Only files and folders on this computer can be checked.';
export const DROP_HINT = 'Drop a folder or a file to check it';

export function oneAtATimeText(count) {
  return 'The window checks one folder or one file at a time; ' + count + ' were given.';
}

// What an `open-paths` event asks for: { mode, path } to check, or { refused } to show.
export function openPlan(event) {
  if (!event || typeof event !== 'object') return { refused: NOT_LOCAL };
  if (typeof event.refused === 'string' && event.refused !== '') return { refused: event.refused };
  const items = (Array.isArray(event.items) ? event.items : []).filter(
    (item) => item && typeof item.path === 'string' && item.path !== '',
  );
  if (items.length === 0) return { refused: NOT_LOCAL };
  if (items.length > 1) return { refused: oneAtATimeText(items.length) };
  return { mode: items[0].folder === true ? 'folder' : 'file', path: items[0].path };
}

// A `drop-hover` event: the frame over the window while something is dragged over it, saying
// what a drop there does.
export function showDropHover(event) {
  const over = Boolean(event && event.over);
  const frame = $('fc-drop');
  frame.hidden = !over;
  if (!over) return;
  const files = event.files !== false;
  frame.classList.toggle('fc-drop-refused', !files);
  $('fc-drop-text').textContent = files ? DROP_HINT : NOT_LOCAL;
}
