'use strict';
// A small W3C WebDriver client: starts a driver process (WebKitWebDriver or
// chromedriver) on a free loopback port, opens one session and sends commands.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function which(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* next */ }
  }
  return null;
}

const WEBKIT_BROWSER_CANDIDATES = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/libexec/webkit2gtk-4.1/MiniBrowser',
];

function engineConfig(engine) {
  if (engine === 'webkit') {
    const driver = process.env.WEBKIT_WEBDRIVER || which('WebKitWebDriver');
    const browser = process.env.WEBKIT_BROWSER || WEBKIT_BROWSER_CANDIDATES.find((p) => fs.existsSync(p));
    if (!driver || !browser) throw new Error('WebKitWebDriver or MiniBrowser not found (install webkit2gtk-driver)');
    return {
      driver,
      args: (port) => [`--port=${port}`],
      capabilities: {
        'webkitgtk:browserOptions': { binary: browser, args: ['--automation'] },
      },
      tmp: null,
    };
  }
  if (engine === 'chromium') {
    const driver = process.env.CHROMEDRIVER || which('chromedriver');
    const browser = process.env.CHROMIUM || which('chromium') || which('chromium-browser');
    if (!driver || !browser) throw new Error('chromedriver or chromium not found (install chromium and chromium-driver)');
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'veilora-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${tmp}`, '--window-size=1024,768',
    ];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return {
      driver,
      args: (port) => [`--port=${port}`],
      capabilities: { browserName: 'chrome', 'goog:chromeOptions': { binary: browser, args } },
      tmp,
    };
  }
  throw new Error(`unknown engine ${engine}`);
}

class WebDriverError extends Error {
  constructor(info) {
    super(`${info.error}: ${info.message}`);
    this.code = info.error;
  }
}

class Driver {
  static async start(engine) {
    const cfg = engineConfig(engine);
    const port = await freePort();
    const proc = spawn(cfg.driver, cfg.args(port), { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
    const d = new Driver(engine, proc, `http://127.0.0.1:${port}`, cfg.tmp);
    const deadline = Date.now() + 60000;
    for (;;) {
      try {
        const r = await fetch(`${d.base}/status`);
        if (r.ok) break;
      } catch { /* not up yet */ }
      if (proc.exitCode !== null || Date.now() > deadline) {
        proc.kill();
        throw new Error(`${cfg.driver} did not start: ${stderr}`);
      }
      await sleep(50);
    }
    const res = await d.raw('POST', '/session', { capabilities: { alwaysMatch: cfg.capabilities } });
    d.session = res.sessionId;
    return d;
  }

  constructor(engine, proc, base, tmp) {
    this.engine = engine;
    this.proc = proc;
    this.base = base;
    this.tmp = tmp;
    this.session = null;
  }

  async raw(method, url, body) {
    const r = await fetch(this.base + url, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok || (json.value && json.value.error)) throw new WebDriverError(json.value || { error: String(r.status), message: '' });
    return json.value;
  }

  cmd(method, url, body) { return this.raw(method, `/session/${this.session}${url}`, body); }

  navigate(url) { return this.cmd('POST', '/url', { url }); }

  // Runs fn (a function or its source) in the page with the given arguments.
  execute(fn, ...args) {
    return this.cmd('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  async find(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return v[ELEMENT];
  }

  async click(css) {
    const id = await this.find(css);
    return this.cmd('POST', `/element/${id}/click`, {});
  }

  // A pointer press and release at the element's centre, whatever covers it
  // or however it is styled: what a person's click at that spot does.
  // With an offset, the press lands that far from the element's top left.
  async pointerClick(css, offset) {
    const [x, y] = await this.execute((s, o) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return o ? [Math.round(r.left + o[0]), Math.round(r.top + o[1])]
        : [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    }, css, offset || null);
    await this.cmd('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await this.cmd('DELETE', '/actions');
  }

  // Types the given keys into whatever has the focus.
  async keys(text) {
    const actions = [];
    for (const ch of text) actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'kbd', actions }] });
    await this.cmd('DELETE', '/actions');
  }

  // Moves into the frame element found by css, or back to the top with null.
  async frame(css) {
    if (css === null) return this.cmd('POST', '/frame', { id: null });
    const id = await this.find(css);
    return this.cmd('POST', '/frame', { id: { [ELEMENT]: id } });
  }

  // The viewport, or with css only that element (looked up at the top).
  async screenshot(file, css) {
    const b64 = css ? await this.cmd('GET', `/element/${await this.find(css)}/screenshot`)
      : await this.cmd('GET', '/screenshot');
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  }

  // Sizes the window so that the page's viewport is width x height.
  // The window's frame may change once the new size is shown, so the size is
  // asked again until the viewport has it.
  async setViewport(width, height) {
    const viewport = () => this.execute(() => [window.innerWidth, window.innerHeight]);
    for (let attempt = 0; attempt < 5; attempt++) {
      const inner = await viewport();
      if (inner[0] === width && inner[1] === height) return;
      const rect = await this.cmd('GET', '/window/rect');
      await this.cmd('POST', '/window/rect', {
        width: rect.width + (width - inner[0]),
        height: rect.height + (height - inner[1]),
      });
      // The resize reaches the page asynchronously: wait for the viewport to change.
      const deadline = Date.now() + 10000;
      for (;;) {
        const now = await viewport();
        if (now[0] !== inner[0] || now[1] !== inner[1] || Date.now() > deadline) break;
        await sleep(25);
      }
    }
    const inner = await viewport();
    if (inner[0] !== width || inner[1] !== height) throw new Error(`viewport stays ${inner}, not ${width}x${height}`);
  }

  async quit() {
    try { if (this.session) await this.raw('DELETE', `/session/${this.session}`); } catch { /* going anyway */ }
    this.proc.kill();
    await new Promise((r) => (this.proc.exitCode !== null ? r() : this.proc.once('exit', r)));
    if (this.tmp) fs.rmSync(this.tmp, { recursive: true, force: true });
  }
}

module.exports = { Driver, WebDriverError, sleep };
