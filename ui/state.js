// What the page holds between events; the page and the list's view share it.

export const state = {
  mode: 'folder',
  rows: [],
  view: [],
  shown: null,
  notChecked: 0,
  checked: false,
  otherTypes: 0,
  checkedReq: null,
  sortKey: 'status',
  sortDir: 1,
  busy: false,
  cancelling: false,
  renderTimer: null,
  filter: null,
  opened: null,
};
