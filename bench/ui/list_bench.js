'use strict';
// Prints what the results list costs with 50,000 rows: a full re-sort (done after
// every batch of progress events, at most every 300 ms, and on every header click)
// and one scroll redraw (done at most once per animation frame). Each figure is taken
// twice in the same run: rows without findings, the reference, and the same rows where
// every risky or unreadable one carries its findings, as the window gets them.
// Run: node --experimental-vm-modules bench/ui/list_bench.js [rows]
const { performance } = require('node:perf_hooks');

const count = Number(process.argv[2] || 50000);
const statuses = ['ok', 'ok', 'ok', 'not_supported', 'unreadable', 'suspicious'];
const finding = (i) => ({ location: `data/inner_${i}.zip > ../evil.dll`, code: 'name-traversal', sentence: 'An entry name climbs out of its folder.' });
const made = (withDetails) =>
  Array.from({ length: count }, (_, i) => {
    const row = {
      status: statuses[(i * 7) % statuses.length],
      file: `Batch_${i % 97}\\sub${i % 13}\\scan_${(i * 7919) % count}.xktc`,
      file_type: ['XKTC', 'XKTB', 'KTL'][i % 3],
      size_bytes: i % 50 === 0 ? null : (i * 104729) % 5000000,
    };
    if (withDetails && (row.status === 'suspicious' || row.status === 'unreadable')) row.details = [finding(i), finding(i + 1)];
    return row;
  });

function timed(label, runs, fn) {
  fn();
  const start = performance.now();
  for (let i = 0; i < runs; i += 1) fn();
  return (performance.now() - start) / runs;
}

function report(label, plain, detailed) {
  const ms = (v) => v.toFixed(2).padStart(8);
  console.log(`${label.padEnd(44)} ${ms(plain)} ms ${ms(detailed)} ms  ${(detailed / plain).toFixed(2).padStart(5)}`);
}

// One page per row set, each checked once; the figures are taken on the page as the window has it.
async function measure(withDetails, { sortedRows }, { openPage, settle }) {
  const rows = made(withDetails);
  const figures = {};
  const parsed = JSON.parse(JSON.stringify(rows));
  for (const key of ['status', 'file', 'type', 'size']) {
    for (const dir of [1, -1]) {
      figures[`sortedRows by ${key}, ${dir === 1 ? 'ascending' : 'descending'}`] = timed('', 5, () => sortedRows(parsed, key, dir));
    }
  }
  // Handed over as JSON text, the rows are parsed inside the page, as in the window.
  const scan = JSON.stringify({ rows, total: count, cancelled: false, other_types: 0 });
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', scan } });
  await settle();
  page.click('check-folder');
  await settle();
  figures['renderRows after a batch (sort, counts, slice)'] = timed('', 5, () => page.run(({ renderRows }) => renderRows()));
  figures['filter on and off (two renderRows)'] = timed('', 5, () => {
    page.run(({ setFilter }) => setFilter('suspicious'));
    page.run(({ setFilter }) => setFilter('suspicious'));
  });
  const scroller = page.$('table-scroll');
  let top = 0;
  figures['scroll redraw of one new slice'] = timed('', 200, () => {
    top = (top + 6400) % (count * 32);
    scroller.scrollTop = top;
    page.run(({ renderWindow }) => renderWindow());
  });
  figures.inPage = page.bodyRows().length;
  return figures;
}

(async () => {
  const rowsModule = await import('../../ui/rows.js');
  const fakePage = await import('../../tests/ui/support/fake_page.js');
  console.log(`results list with ${count} rows (node ${process.version})`);
  console.log(`${''.padEnd(44)} ${'plain'.padStart(11)} ${'findings'.padStart(11)}  ratio`);
  // In turns, plain then with findings, three times; each figure is the median of its three.
  const rounds = { plain: [], detailed: [] };
  for (let round = 0; round < 3; round += 1) {
    rounds.plain.push(await measure(false, rowsModule, fakePage));
    rounds.detailed.push(await measure(true, rowsModule, fakePage));
  }
  const median = (list, label) => list.map((f) => f[label]).sort((x, y) => x - y)[1];
  for (const label of Object.keys(rounds.plain[0])) {
    if (label !== 'inPage') report(label, median(rounds.plain, label), median(rounds.detailed, label));
  }
  console.log(`rows in the page after a redraw: ${rounds.plain[0].inPage} and ${rounds.detailed[0].inPage} of ${count}`);
})();
