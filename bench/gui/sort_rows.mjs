// The time the page's list takes to order 100,000 rows from scratch, by status, file and size,
// with the page's own row table. Give it the table's module, to compare two versions of it:
//   node bench/gui/sort_rows.mjs "$PWD/ui/rows.js"
const mod = process.argv[2] ?? new URL("../../ui/rows.js", import.meta.url).href;
const { RowTable, ListOrder, packedBatch, takePacked } = await import(mod);
const names = [];
for (let i = 0; i < 100000; i++) names.push(`batch_${String(i % 250).padStart(5,'0')}/sub${i % 23}/scan_${String(i).padStart(5,'0')}_${'n'.repeat(i % 30)}.xktc`);

const packed = names.map((f, i) => `${i % 7 ? 0 : 1},2,${i},0,${f.length},${f}`).join('');
const table = new RowTable();
takePacked(table, packedBatch({ packed, texts: ['ok', 'suspicious', 'XKTC'] }), Infinity);
for (const key of ['status', 'file', 'size']) {
  const o = new ListOrder(table); o.set(key, -1, null);
  const t = performance.now(); o.update(); console.log(key, (performance.now() - t).toFixed(0), 'ms');
}
