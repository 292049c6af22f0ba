'use strict';
// Shared set-up of the page tests: one loopback server and one browser
// session per test file, the engine taken from PAGE_ENGINE (webkit or
// chromium) and the rendered page from PAGE_HTML.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { before, after } = require('node:test');
const { Driver, sleep } = require('./webdriver');
const { startServer } = require('./server');

const ENGINE = process.env.PAGE_ENGINE || 'chromium';
const PAGE_HTML = process.env.PAGE_HTML || path.resolve(__dirname, '../../../build/page/index.html');
const FACTORY_PIN = process.env.PAGE_DEFAULT_PIN || '907318';
const KEYS = ['ls_salt', 'ls_hash', 'ls_opacity', 'ls_locked'];

// Scripts that must run before the page's own one.
const PRELUDES = {
  // Local storage that throws on every access, as when it is denied.
  'storage-throws': `(function () {
    var fail = function () { throw new DOMException('denied', 'SecurityError'); };
    Object.defineProperty(window, 'localStorage', { configurable: true, get: fail });
  })();`,
  // The host's page-side API object, as on a disk that is full: asked
  // whether the profile keeps the page's writes, it says no; the questions
  // are counted.
  'host-disk-full': `(function () {
    window.__profileAsked = 0;
    window.__VEILORA__ = { core: { invoke: function (cmd) {
      if (cmd !== 'profile_status') return Promise.resolve(null);
      window.__profileAsked++;
      return Promise.resolve({ kept: false });
    } } };
  })();`,
  // What the page looks like when DOMContentLoaded fires, and which global
  // names existed before the page's script ran and once it has loaded with
  // its fonts (taken in the page: a driver's script calls may add names).
  probe: `(function () {
    window.__globalsBefore = Object.getOwnPropertyNames(window);
    document.addEventListener('DOMContentLoaded', function () {
      window.__atDomContentLoaded = {
        locked: document.body.classList.contains('is-locked'),
        overlayHidden: document.getElementById('lockScreen').hidden
      };
    });
    window.addEventListener('load', function () {
      document.fonts.ready.then(function () { window.__globalsLoaded = Object.getOwnPropertyNames(window); });
    });
  })();`,
  // How strong the mask is when DOMContentLoaded fires and in the first
  // animation frame after it, and whether a transition runs then.
  maskFirstFrame: `(function () {
    function reading() {
      var s = document.getElementById('lockScreen');
      return {
        opacity: getComputedStyle(s).opacity,
        transitions: s.getAnimations().filter(function (a) { return a.transitionProperty === 'opacity'; }).length
      };
    }
    document.addEventListener('DOMContentLoaded', function () {
      window.__mask = { atDomContentLoaded: reading() };
      requestAnimationFrame(function () { window.__mask.firstFrame = reading(); });
    });
  })();`,
};

// A controllable clock: replaces Date, the timeout and the interval
// functions of the page; __clock.tick(ms) moves time on and runs what is due.
// WebKitWebDriver times its script calls with the page's own timeout
// function, so one tick must stay well below its 30 s script timeout.
function installFakeClock(startMs) {
  const RealDate = Date;
  let now = startMs === undefined ? RealDate.now() : startMs;
  let seq = 0;
  const timers = new Map();
  function add(fn, ms, repeat) {
    const id = ++seq + 100000;
    timers.set(id, { fn, at: now + Math.max(0, ms || 0), every: repeat ? Math.max(1, ms || 0) : 0, seq: id });
    return id;
  }
  class FakeDate extends RealDate {
    constructor(...a) { if (a.length === 0) super(now); else super(...a); }
    static now() { return now; }
  }
  window.Date = FakeDate;
  window.setTimeout = (fn, ms) => add(fn, ms, false);
  window.setInterval = (fn, ms) => add(fn, ms, true);
  window.clearTimeout = window.clearInterval = (id) => { timers.delete(id); };
  window.__clock = {
    now: () => now,
    intervals: () => [...timers.values()].filter((t) => t.every).length,
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const t of timers.values()) {
          if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && t.seq < next.seq))) next = t;
        }
        if (!next) break;
        now = next.at;
        if (next.every) next.at += next.every; else timers.delete(next.seq);
        next.fn();
      }
      now = end;
    },
  };
}

function sha256(text) { return crypto.createHash('sha256').update(text, 'utf8').digest('hex'); }

// The stored form of a PIN, computed independently of the page.
function hashPin(salt, pin) {
  let text = `${salt}:${pin}`;
  for (let i = 0; i < 800; i++) text = sha256(text + salt);
  return text;
}

// The page's SHA-256 block, cut out of its own source text.
function pageSha256Source() {
  const src = fs.readFileSync(PAGE_HTML, 'utf8');
  const start = src.indexOf('var sha256 = (function () {');
  const end = src.indexOf('\n  })();', start);
  if (start < 0 || end < 0) throw new Error('SHA-256 block not found in the page');
  return src.slice(start, end + '\n  })();'.length);
}

class Page {
  constructor(driver, server) {
    this.d = driver;
    this.server = server;
    this.engine = driver.engine;
  }

  // Loads the page on a clean origin: storage emptied, then seeded with the
  // given keys, then the page itself (with preludes, if any).
  async open({ seed = {}, prelude = [] } = {}) {
    await this.d.navigate(`${this.server.base}/blank.html`);
    await this.d.execute((items) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, seed);
    await this.load(prelude);
  }

  // The same inside a frame of width x height; commands then go to the frame.
  async openFramed(width, height, { seed = {} } = {}) {
    await this.d.navigate(`${this.server.base}/blank.html`);
    await this.d.execute((items) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, seed);
    await this.d.navigate(`${this.server.base}/frame.html?w=${width}&h=${height}`);
    await this.waitFor(() => {
      const f = document.getElementById('pageFrame');
      return !!(f.contentDocument && f.contentDocument.readyState === 'complete' && f.contentDocument.getElementById('btnLock'));
    });
    await this.d.frame('#pageFrame');
  }

  async load(prelude = []) {
    const q = prelude.length ? `?prelude=${prelude.join(',')}` : '';
    await this.d.navigate(`${this.server.base}/index.html${q}`);
  }

  js(fn, ...args) { return this.d.execute(fn, ...args); }

  fakeClock(startMs) { return this.js(installFakeClock, startMs); }
  tick(ms) { return this.js((n) => window.__clock.tick(n), ms); }

  stored() {
    return this.js((keys) => Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])), KEYS);
  }

  text(css) { return this.js((s) => document.querySelector(s).textContent, css); }
  className(css) { return this.js((s) => document.querySelector(s).className, css); }
  locked() { return this.js(() => document.body.classList.contains('is-locked')); }

  // Presses keys of a keypad ('lock' or 'settings'): digits, 'back', 'ok'.
  async press(pad, ...keys) {
    const host = pad === 'lock' ? '#lockPadHost' : '#settingsPadHost';
    for (const k of keys.flatMap((x) => (x === 'back' || x === 'ok' ? [x] : [...x]))) {
      await this.d.click(`${host} button[data-key="${k}"]`);
    }
  }

  filledDots(pad) {
    const dots = pad === 'lock' ? '#lockDots' : '#settingsDots';
    return this.js((s) => {
      const all = [...document.querySelectorAll(`${s} i`)];
      return { total: all.length, on: all.filter((i) => i.classList.contains('on')).length };
    }, dots);
  }

  // Locks through the button and waits for the overlay's fade-in to start.
  async lock() {
    await this.d.click('#btnLock');
    await this.waitFor(() => document.getElementById('lockScreen').classList.contains('is-visible'));
  }

  async enterPin(pin) { await this.press('lock', pin, 'ok'); }

  // Polls fn in the page until it returns true, and returns true; throws
  // after ms.
  async waitFor(fn, ms = 20000) {
    const end = Date.now() + ms;
    while (!(await this.js(fn))) {
      if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${fn}`);
      await sleep(25);
    }
    return true;
  }

  // Unlocks with the PIN and waits for the fade-out to finish; under the
  // fake clock its 220 ms step is run by moving the clock on.
  async unlockWith(pin) {
    await this.enterPin(pin);
    if (await this.js(() => !!window.__clock)) await this.tick(220);
    await this.waitFor(() => !document.body.classList.contains('is-locked'));
  }

  async openSettings() { await this.d.click('#btnSettings'); }

  hints() {
    return this.js(() => {
      const h = document.getElementById('lockHint');
      return { text: h.textContent, cls: h.className };
    });
  }

  settings() {
    return this.js(() => ({
      open: !document.getElementById('settingsModal').hidden,
      title: document.getElementById('settingsTitle').textContent,
      sub: document.getElementById('settingsSub').textContent,
      hint: document.getElementById('settingsHint').textContent,
      hintCls: document.getElementById('settingsHint').className,
    }));
  }
}

// Registers before/after hooks for a test file and returns a holder whose
// `page` is ready inside the tests.
function usePage() {
  const ctx = { page: null };
  let driver;
  let server;
  before(async () => {
    if (!fs.existsSync(PAGE_HTML)) throw new Error(`rendered page not found: ${PAGE_HTML}`);
    server = await startServer(PAGE_HTML, { preludes: PRELUDES });
    driver = await Driver.start(ENGINE);
    ctx.page = new Page(driver, server);
  });
  after(async () => {
    if (driver) await driver.quit();
    if (server) await server.close();
  });
  return ctx;
}

module.exports = { usePage, sleep, hashPin, sha256, pageSha256Source, ENGINE, PAGE_HTML, FACTORY_PIN, KEYS };
