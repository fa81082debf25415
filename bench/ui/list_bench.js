'use strict';
// Prints what the results list costs with 50,000 rows: a full re-sort (done after
// every batch of progress events, at most every 300 ms, and on every header click)
// and one scroll redraw (done at most once per animation frame).
// Run: node bench/ui/list_bench.js [rows]
const { performance } = require('node:perf_hooks');
const { sortedRows } = require('../../ui/app.js');
const { openPage } = require('../../tests/ui/support/fake_page.js');

const count = Number(process.argv[2] || 50000);
const statuses = ['ok', 'ok', 'ok', 'not_supported', 'unreadable', 'suspicious'];
// Rows reach the page as JSON, so they are made the same way here.
const made = Array.from({ length: count }, (_, i) => ({
  status: statuses[(i * 7) % statuses.length],
  file: `Batch_${i % 97}\\sub${i % 13}\\scan_${(i * 7919) % count}.xktc`,
  file_type: ['XKTC', 'XKTB', 'KTL'][i % 3],
  size_bytes: i % 50 === 0 ? null : (i * 104729) % 5000000,
}));
const rows = JSON.parse(JSON.stringify(made));

function timed(label, runs, fn) {
  fn();
  const start = performance.now();
  for (let i = 0; i < runs; i += 1) fn();
  const ms = (performance.now() - start) / runs;
  console.log(`${label.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms`);
}

console.log(`results list with ${count} rows (node ${process.version})`);
for (const key of ['status', 'file', 'type', 'size']) {
  for (const dir of [1, -1]) timed(`sortedRows by ${key}, ${dir === 1 ? 'ascending' : 'descending'}`, 5, () => sortedRows(rows, key, dir));
}

(async () => {
  // Handed over as JSON text, the rows are parsed inside the page, as in the window.
  const scan = JSON.stringify({ rows: made, total: count, cancelled: false, other_types: 0 });
  const page = openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', scan } });
  await page.settle();
  page.click('check-folder');
  await page.settle();
  timed('renderRows after a batch (sort, counts, slice)', 5, () => page.run('renderRows()'));
  timed('renderRows with 1,000 rows more each time', 5, () => page.run('for (let i = 0; i < 1000; i++) state.rows.push({ ...state.rows[i], file: "new" + state.rows.length }); renderRows()'));
  const scroller = page.$('table-scroll');
  let top = 0;
  timed('scroll redraw of one new slice', 200, () => {
    top = (top + 6400) % (count * 32);
    scroller.scrollTop = top;
    page.run('renderWindow()');
  });
  console.log(`rows in the page after a redraw: ${page.bodyRows().length} of ${count}`);
})();
