// Why a file got its status: the findings of one row, opened from the list in a panel
// under it and closed again. Rows carry their findings as `details`; most rows have none.

import { $, element } from './dom.js';
import { isolatedName, visibleText } from './names.js';
import { setField, state } from './state.js';

export function hasDetails(row) {
  return Array.isArray(row.details) && row.details.length > 0;
}

export function detailsHeading(row) {
  return (row.status === 'unreadable' ? 'Why this file could not be checked: ' : 'What was found in ') + isolatedName(row.file);
}

// One item per finding, the row's order kept (risks first), and a last one for those left out.
export function detailItems(row) {
  const items = hasDetails(row)
    ? row.details.map((d) => ({ location: d.location || '', code: d.code, sentence: d.sentence }))
    : [];
  const more = Number(row.details_left_out) || 0;
  const atLeast = row.left_out_at_least === true ? 'at least ' : '';
  if (more > 0) items.push({ location: '', code: '', sentence: '\u2026 and ' + atLeast + more + ' more findings' });
  return items;
}

function itemElement(item) {
  const li = element('li', 'fc-detail');
  if (item.code === '') {
    li.classList.add('fc-detail-more');
    li.textContent = item.sentence;
    return li;
  }
  const head = element('div', 'fc-detail-head');
  head.appendChild(element('span', 'fc-detail-code', item.code));
  if (item.location !== '') head.appendChild(element('span', 'fc-detail-location', visibleText(item.location)));
  else head.appendChild(element('span', 'fc-detail-whole', 'the whole file'));
  li.appendChild(head);
  li.appendChild(element('p', 'fc-detail-sentence', item.sentence));
  return li;
}

export function renderDetails() {
  const panel = $('details-panel');
  panel.hidden = state.opened === null;
  if (state.opened === null) return;
  const row = state.rows.row(state.opened);
  $('details-title').textContent = detailsHeading(row);
  $('details-list').replaceChildren(...detailItems(row).map(itemElement));
}

// The open row is marked in the list; the list redraws itself from the state.
function markRows() {
  for (const tr of $('rows').children) {
    if (!tr.dataset || tr.dataset.details === undefined) continue;
    tr.setAttribute('aria-expanded', String(Number(tr.dataset.details) === state.opened));
  }
}

// `index` is a row of the page's table.
export function toggleDetails(index) {
  setField('opened', state.opened === index || !state.rows.hasDetails(index) ? null : index);
  renderDetails();
  markRows();
}

export function closeDetails() {
  if (state.opened === null) return;
  setField('opened', null);
  renderDetails();
  markRows();
}

function rowOf(event) {
  if (event.target.closest('.fc-reveal')) return null;
  const tr = event.target.closest('tr');
  if (!tr || !tr.dataset || tr.dataset.details === undefined) return null;
  return { tr, row: Number(tr.dataset.details) };
}

// Back to the list, with the row the panel belonged to as its current row.
function focusRow(index) {
  if (index !== null) setField('current', index);
  $('results-table').focus();
}

export function wireDetails() {
  $('rows').addEventListener('click', (event) => {
    const hit = rowOf(event);
    if (hit) toggleDetails(hit.row);
  });
  const close = () => {
    const row = state.opened;
    closeDetails();
    focusRow(row);
  };
  $('details-close').addEventListener('click', close);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && state.opened !== null) close();
  });
}
