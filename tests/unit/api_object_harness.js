// Runs the page-side API object script (the file named by argv[2]) in fresh
// script contexts with a fake transport, as a page would, and checks what
// the page sees. Exits non-zero with the first failed check.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const source = fs.readFileSync(process.argv[2], 'utf8');
const GLOBAL = 'hostApi';
const TOKEN = 'tok123';

// A page: `window` is the context's global; `answer` is what the host gives.
function page({ topFrame = true, transport = 'function', answer } = {}) {
  const posted = [];
  let looked = 0;
  const context = vm.createContext({ location: { protocol: 'veilora:', host: 'app' } });
  const window = vm.runInContext('this', context);
  context.window = window;
  context.top = topFrame ? window : {};
  vm.runInContext('window.top = top;', context);
  Object.defineProperty(window, '__transport', {
    get() {
      looked++;
      if (transport !== 'function') return null;
      return (message) => {
        posted.push(message);
        return Promise.resolve(typeof answer === 'function' ? answer(message) : answer);
      };
    },
  });
  vm.runInContext(source, context);
  return { window, posted, looked: () => looked };
}

async function main() {
  {
    const p = page({ answer: { ok: true, value: { a: 1 } } });
    const api = p.window[GLOBAL];
    assert.ok(api, 'the object exists in the top frame');
    assert.equal(api.core.invoke, api.invoke);
    const descriptor = Object.getOwnPropertyDescriptor(p.window, GLOBAL);
    assert.deepEqual([descriptor.writable, descriptor.configurable, descriptor.enumerable], [false, false, false]);
    assert.ok(Object.isFrozen(api) && Object.isFrozen(api.core));
    assert.deepEqual(await api.invoke('set_lock_state', { locked: true }), { a: 1 });
    assert.equal(p.posted.length, 1);
    assert.equal(typeof p.posted[0], 'string', 'the transport gets the message text');
    assert.deepEqual(JSON.parse(p.posted[0]),
      { token: TOKEN, cmd: 'set_lock_state', args: { locked: true }, origin: 'veilora://app', main: true });
  }
  {
    const p = page({ answer: { ok: true } });
    assert.equal(await p.window[GLOBAL].invoke('hide_to_tray'), null, 'no value reads as null');
    assert.deepEqual(JSON.parse(p.posted[0]).args, {}, 'no arguments are an empty object');
  }
  {
    const p = page({ answer: { ok: false, error: 'main window not found' } });
    await assert.rejects(p.window[GLOBAL].invoke('x'), (e) => e === 'main window not found');
    const q = page({ answer: undefined });
    await assert.rejects(q.window[GLOBAL].invoke('x'), (e) => e === 'no answer from the host');
  }
  {
    const p = page({ answer: { ok: true } });
    await assert.rejects(p.window[GLOBAL].invoke('x', { n: 1n }), (e) => typeof e === 'string');
    assert.equal(p.posted.length, 0, 'what cannot be sent is not sent');
  }
  {
    const p = page({ transport: null });
    assert.equal(p.window[GLOBAL], undefined, 'no transport, no object');
  }
  {
    const p = page({ topFrame: false });
    assert.equal(p.window[GLOBAL], undefined, 'no object in a child frame');
    assert.equal(p.looked(), 0, 'a child frame never touches the transport');
  }
}

main().then(() => console.log('api object: all checks passed'), (error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
