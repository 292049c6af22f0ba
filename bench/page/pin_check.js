'use strict';
// Time of one PIN check (800 chained SHA-256 digests) in a real browser
// engine: the page's own checkPin, and the same chain computed with
// js-sha256 and @noble/hashes in the same engine.
//
//   node pin_check.js <engine: webkit|chromium> <rendered page> [--json]

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { Driver, sleep } = require('../../tests/page/support/webdriver');
const { startServer } = require('../../tests/page/support/server');

const [engine, pageFile] = process.argv.slice(2);
const FIRST_ROUNDS = Number(process.env.BENCH_FIRST_ROUNDS || 12);
const WARM_BATCHES = Number(process.env.BENCH_WARM_BATCHES || 15);
const BATCH = 20;
const SALT = '3f9a0c7e12b45d6f8a1c3e5b7d9f0a2c';
const PIN = '907318';

const modules = path.join(__dirname, 'node_modules');

function nodeChain(salt, pin) {
  let t = `${salt}:${pin}`;
  for (let i = 0; i < 800; i++) t = crypto.createHash('sha256').update(t + salt).digest('hex');
  return t;
}

// The page with its checkPin reachable from outside: only for timing it.
function instrumentedPage() {
  const html = fs.readFileSync(pageFile, 'utf8');
  const tail = '\n  init();\n})();';
  if (!html.includes(tail)) throw new Error('page script end not found');
  return html.replace(tail, '\n  window.__pinCheck = checkPin;' + tail);
}

const LIB_IMPORTS = {
  'js-sha256': `import { sha256 } from '/lib/js-sha256/src/index.mjs';
    const digest = (t) => sha256(t);`,
  '@noble/hashes': `import { sha256 } from '/lib/noble/sha2.js';
    import { bytesToHex, utf8ToBytes } from '/lib/noble/utils.js';
    const digest = (t) => bytesToHex(sha256(utf8ToBytes(t)));`,
};

function libPage(name) {
  return `<!DOCTYPE html><meta charset="utf-8"><title>${name}</title>
<script type="module">
${LIB_IMPORTS[name]}
window.__pinCheck = (pin) => {
  const salt = localStorage.getItem('ls_salt');
  let t = salt + ':' + pin;
  for (let i = 0; i < 800; i++) t = digest(t + salt);
  return t === localStorage.getItem('ls_hash');
};
window.__chain = (salt, pin) => {
  let t = salt + ':' + pin;
  for (let i = 0; i < 800; i++) t = digest(t + salt);
  return t;
};
</script>`;
}

function fileRoute(dir) {
  return (rel) => {
    const file = path.join(dir, rel);
    if (!file.startsWith(dir) || !fs.existsSync(file)) return null;
    return { type: 'text/javascript; charset=utf-8', body: fs.readFileSync(file) };
  };
}

async function main() {
  if (!engine || !pageFile) throw new Error('usage: pin_check.js <webkit|chromium> <page.html>');
  const libs = { '/lib/noble/': fileRoute(path.join(modules, '@noble/hashes')), '/lib/js-sha256/': fileRoute(path.join(modules, 'js-sha256')) };
  const routes = new Proxy({
    '/bench/page.html': { type: 'text/html; charset=utf-8', body: instrumentedPage },
    '/bench/js-sha256.html': { type: 'text/html; charset=utf-8', body: libPage('js-sha256') },
    '/bench/noble.html': { type: 'text/html; charset=utf-8', body: libPage('@noble/hashes') },
  }, {
    get(target, key) {
      if (key in target) return target[key];
      for (const [prefix, route] of Object.entries(libs)) {
        if (typeof key === 'string' && key.startsWith(prefix)) return route(key.slice(prefix.length)) || undefined;
      }
      return undefined;
    },
  });
  const server = await startServer(pageFile, { routes });
  const d = await Driver.start(engine);
  const hash = nodeChain(SALT, PIN);
  const subjects = [['page checkPin', '/bench/page.html'], ['js-sha256', '/bench/js-sha256.html'], ['@noble/hashes', '/bench/noble.html']];
  const results = [];
  try {
    await d.navigate(`${server.base}/blank.html`);
    await d.execute((s, h) => { localStorage.clear(); localStorage.setItem('ls_salt', s); localStorage.setItem('ls_hash', h); }, SALT, hash);

    const loadReady = async (url) => {
      await d.navigate(server.base + url);
      for (let i = 0; i < 200; i++) {
        if (await d.execute(() => typeof window.__pinCheck === 'function')) return;
        await sleep(10);
      }
      throw new Error(`${url}: not ready`);
    };

    for (const [name, url] of subjects) {
      // First call: a fresh page load each round; the stored pair is complete,
      // so the page's start-up computes no hash before the timed call.
      const firsts = [];
      for (let r = 0; r < FIRST_ROUNDS; r++) {
        await loadReady(url);
        await sleep(100);
        const [ms, ok] = await d.execute((pin) => {
          const t0 = performance.now();
          const res = window.__pinCheck(pin);
          return [performance.now() - t0, res];
        }, PIN);
        if (!ok) throw new Error(`${name}: the PIN check failed`);
        firsts.push(ms);
      }
      // Warmed: 300 calls, a pause for the engine's background compilers,
      // then batches of 20 calls; the median batch.
      await d.execute((pin) => { for (let i = 0; i < 300; i++) window.__pinCheck(pin); }, PIN);
      await sleep(300);
      const warm = await d.execute((pin, batches, size) => {
        const per = [];
        for (let b = 0; b < batches; b++) {
          const t0 = performance.now();
          for (let i = 0; i < size; i++) window.__pinCheck(pin);
          per.push((performance.now() - t0) / size);
        }
        per.sort((a, b) => a - b);
        return per[per.length >> 1];
      }, PIN, WARM_BATCHES, BATCH);
      const mean = firsts.reduce((a, b) => a + b, 0) / firsts.length;
      results.push({ engine, subject: name, firstMs: mean, warmMs: warm });
    }

    // The libraries' chain equals the independent one, so all three compute the same.
    await loadReady('/bench/noble.html');
    const nobleChain = await d.execute((s, p) => window.__chain(s, p), SALT, PIN);
    await loadReady('/bench/js-sha256.html');
    const jsChain = await d.execute((s, p) => window.__chain(s, p), SALT, PIN);
    if (nobleChain !== hash || jsChain !== hash) throw new Error('library chains disagree with node crypto');
  } finally {
    await d.quit();
    await server.close();
  }
  process.stdout.write(JSON.stringify(results) + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
