'use strict';
// Prints the PIN-check figures as a table, with each library's time
// divided by the page's own (above 1: the page is faster).
const lines = require('node:fs').readFileSync(0, 'utf8').trim().split('\n');
const rows = lines.flatMap((l) => JSON.parse(l));
const pad = (s, n) => String(s).padEnd(n);
const num = (v) => v.toFixed(3).padStart(9);
console.log('PIN check: one checkPin = 800 SHA-256 digests (1,600 blocks)');
console.log(`${pad('engine', 10)}${pad('subject', 16)}${'first ms'.padStart(9)}${'warm ms'.padStart(9)}  ${'first x'.padStart(8)}${'warm x'.padStart(8)}`);
for (const engine of [...new Set(rows.map((r) => r.engine))]) {
  const own = rows.find((r) => r.engine === engine && r.subject === 'page checkPin');
  for (const r of rows.filter((x) => x.engine === engine)) {
    const ratio = r === own ? ['', ''] : [(r.firstMs / own.firstMs).toFixed(2) + 'x', (r.warmMs / own.warmMs).toFixed(2) + 'x'];
    console.log(`${pad(engine, 10)}${pad(r.subject, 16)}${num(r.firstMs)}${num(r.warmMs)}  ${ratio[0].padStart(8)}${ratio[1].padStart(8)}`);
  }
}
console.log('first: mean of fresh page loads; warm: median of 20-call batches after 300 calls; x: library time / page time');
