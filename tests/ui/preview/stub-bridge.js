'use strict';
// A stand-in for the window's bridge, for previews in a plain browser. The query
// string picks a scenario: fresh, result, cancelled, busy, cli, help, many, error; platform=posix
// shows the page as the Linux window does.
(function () {
  const params = new URLSearchParams(location.search);
  const scenario = params.get('scenario') || 'fresh';
  const count = Number(params.get('rows') || (scenario === 'many' ? 50000 : 14));
  const listeners = {};
  const statuses = ['ok', 'ok', 'ok', 'not_supported', 'ok', 'unreadable', 'ok', 'suspicious', 'ok', 'not_supported'];
  const types = ['XKTC', 'XKTB', 'KTL', 'XKTT', 'PRESET', 'GSD'];

  function rows(n) {
    return Array.from({ length: n }, (_, i) => ({
      status: statuses[(i * 7) % statuses.length],
      file: (i % 3 === 0 ? 'sub\\' : '') + 'scan_' + (i + 1) + '.' + types[i % types.length].toLowerCase(),
      file_type: types[i % types.length],
      size_bytes: i % 11 === 5 ? null : (i * 7919) % 3000000,
    }));
  }

  const emit = (event, payload) => (listeners[event] || []).forEach((h) => h(payload));
  const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function scan() {
    if (scenario === 'error') throw 'Invalid pattern "D:\\Other\\*.xktc": not inside the checked folder';
    const all = rows(count);
    if (scenario === 'cancelled') {
      emit('scan-progress', { done: 3, total: 10, rows: all.slice(0, 3) });
      return { rows: all.slice(0, 3), total: 10, cancelled: true, other_types: 4 };
    }
    if (scenario === 'busy') {
      emit('scan-progress', { done: 3, total: 10, rows: all.slice(0, 3) });
      return new Promise(() => {});
    }
    emit('scan-progress', { done: 1, total: count, rows: all.slice(0, 1) });
    await later(50);
    return { rows: all, total: count, cancelled: false, other_types: 3 };
  }

  const commands = {
    version: async () => '2026-12-08',
    program: async () => 'kestrix',
    pick_folder: async () => 'D:\\Data\\Batch_2026-11',
    pick_file: async () => 'D:\\Projects\\housing.ktl',
    scan,
    cancel_scan: async () => null,
    export_csv: async () => 'D:\\Data\\kestrix-report.csv',
    show_in_folder: async () => null,
  };

  window.kestrix = {
    invoke: (cmd, args) => commands[cmd](args),
    listen: (event, handler) => (listeners[event] = listeners[event] || []).push(handler),
    platform: params.get('platform') || undefined,
  };

  window.addEventListener('load', () => {
    setTimeout(() => {
      if (scenario === 'fresh') return;
      if (scenario === 'cli' || params.get('cli')) document.getElementById('cli-toggle').click();
      if (scenario === 'help') document.getElementById('status-info').click();
      if (scenario !== 'help') document.getElementById('check-folder').click();
    }, 50);
    const scroll = Number(params.get('scroll') || 0);
    if (scroll) setTimeout(() => (document.getElementById('table-scroll').scrollTop = scroll), 600);
  });
})();
