'use strict';
// Under the mask nothing of the workspace or the settings dialog is reachable:
// not by focus, not by a script's click on its buttons, not by assistive
// technology (inert takes them out of the accessibility tree). A lock
// restored from storage shows the mask at full strength from its first frame.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, sleep, ENGINE, FACTORY_PIN } = require('./support/harness');
const { decodePng } = require('./support/png');

const ctx = usePage();

function reach(p) {
  return p.js(() => {
    const note = document.querySelector('.note');
    const before = document.activeElement;
    note.focus();
    const noteTakesFocus = document.activeElement === note;
    note.blur();
    if (before && before.focus) before.focus();
    return {
      workspaceInert: document.querySelector('main.page').inert === true,
      dialogInert: document.getElementById('settingsModal').inert === true,
      overlayUnderInert: document.getElementById('lockScreen').closest('[inert]') !== null,
      noteTakesFocus,
    };
  });
}

// Names and texts a screen reader finds in Chromium's accessibility tree
// (the engine behind WebView2), read through the DevTools protocol.
async function readable(p) {
  const answer = await p.d.cmd('POST', '/goog/cdp/execute', { cmd: 'Accessibility.getFullAXTree', params: {} });
  const nodes = (answer && answer.nodes) || (answer && answer.value && answer.value.nodes) || [];
  return nodes.filter((n) => !n.ignored && n.name && n.name.value).map((n) => n.name.value).join('\n');
}

const UNDER_THE_MASK = ['临时的想法', '整理客户回访名单', '密码设置', '忘记密码 / 恢复出厂设置'];

// confirm and alert answered yes; their calls recorded.
function recordDialogs(p) {
  return p.js(() => {
    window.__dialogs = [];
    window.confirm = (text) => { window.__dialogs.push(['confirm', text]); return true; };
    window.alert = (text) => { window.__dialogs.push(['alert', text]); };
  });
}

describe('under the mask', () => {
  it('the workspace and the dialog are inert from the lock until the unlock has finished; the overlay never is', async () => {
    const p = ctx.page;
    await p.open();
    const open = { workspaceInert: false, dialogInert: false, overlayUnderInert: false, noteTakesFocus: true };
    const barred = { workspaceInert: true, dialogInert: true, overlayUnderInert: false, noteTakesFocus: false };
    assert.deepEqual(await reach(p), open, 'unlocked');
    await p.fakeClock();
    await p.d.click('#btnLock');
    assert.deepEqual(await reach(p), barred, 'right at the lock');
    await p.enterPin(FACTORY_PIN);
    await p.tick(219);
    assert.deepEqual(await reach(p), barred, 'while the unlock fades out');
    await p.tick(1);
    assert.deepEqual(await reach(p), open, 'after the unlock');
    // A restored lock bars them as well.
    await p.open({ seed: { ls_locked: '1' } });
    assert.deepEqual(await reach(p), barred, 'restored lock');
  });

  it('while locked or fading out, the settings and the factory reset do nothing, even when a script clicks them', async () => {
    const p = ctx.page;
    const phases = [
      ['locked', async () => { await p.lock(); }],
      ['fading out', async () => { await p.lock(); await p.enterPin(FACTORY_PIN); }],
    ];
    for (const [phase, reach] of phases) {
      await p.open();
      await p.fakeClock(); // the fade-out lasts until the test moves the clock on
      await reach();
      await recordDialogs(p);
      const stored = await p.stored();
      await p.js(() => {
        document.getElementById('btnSettings').click();
        document.getElementById('btnFactoryReset').click();
      });
      assert.equal((await p.settings()).open, false, `${phase}: the dialog stays closed`);
      assert.deepEqual(await p.js(() => window.__dialogs), [], `${phase}: no confirmation asked`);
      assert.deepEqual(await p.stored(), stored, `${phase}: storage unchanged`);
    }
    // Once unlocked both work again.
    await p.tick(220);
    assert.equal(await p.locked(), false);
    await p.openSettings();
    assert.equal((await p.settings()).open, true);
    await p.js(() => document.getElementById('btnFactoryReset').click());
    assert.equal((await p.js(() => window.__dialogs)).length, 2, 'confirmation and notice');
  });

  it('a screen reader finds only the overlay while locked (Chromium accessibility tree)', { skip: ENGINE !== 'chromium' }, async () => {
    const p = ctx.page;
    await p.open();
    await p.openSettings();
    const open = await readable(p);
    for (const text of UNDER_THE_MASK) assert.ok(open.includes(text), `unlocked: ${text} is read`);
    // As the host's trigger does, with the dialog open.
    await p.js(() => document.getElementById('btnLock').click());
    // The accessibility tree follows the page a little later: it is read
    // again until the texts under the mask are gone, for up to 20 s.
    let locked = await readable(p);
    for (const end = Date.now() + 20000; UNDER_THE_MASK.some((t) => locked.includes(t)) && Date.now() < end;) {
      await sleep(100);
      locked = await readable(p);
    }
    for (const text of UNDER_THE_MASK) assert.ok(!locked.includes(text), `locked: ${text} is not read`);
    for (const key of ['数字 1', '数字 0', '删除', '确认', '遮罩不透明度']) assert.ok(locked.includes(key), `locked: ${key} is read`);
  });

  it('the keypad keys keep their names and stay reachable while locked', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_locked: '1' } });
    const keys = await p.js(() => [...document.querySelectorAll('#lockPadHost button')].map((b) => [
      b.getAttribute('aria-label'), b.closest('[inert]') === null]));
    assert.deepEqual(keys.map(([name]) => name), [
      '数字 1', '数字 2', '数字 3', '数字 4', '数字 5', '数字 6', '数字 7', '数字 8', '数字 9', '删除', '数字 0', '确认']);
    assert.ok(keys.every(([, reachable]) => reachable));
    await p.unlockWith(FACTORY_PIN);
    assert.equal(await p.locked(), false);
  });

  it('a lock restored from storage is at full strength in its first frame; a lock by click fades in', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_locked: '1' }, prelude: ['maskFirstFrame'] });
    await p.waitFor(() => window.__mask && window.__mask.firstFrame);
    assert.deepEqual(await p.js(() => window.__mask), {
      atDomContentLoaded: { opacity: '1', transitions: 0 },
      firstFrame: { opacity: '1', transitions: 0 },
    });

    await p.open();
    // The fade's start is an event, so a slow frame cannot hide it; without
    // one in 10 s there is none.
    const byClick = await p.js(() => new Promise((resolve) => {
      const s = document.getElementById('lockScreen');
      let right = null;
      s.addEventListener('transitionrun', (e) => {
        if (e.propertyName === 'opacity') resolve({ right, fading: true });
      });
      setTimeout(() => resolve({ right, fading: false }), 10000);
      document.getElementById('btnLock').click();
      right = getComputedStyle(s).opacity;
    }));
    assert.deepEqual(byClick, { right: '0', fading: true });
  });

  // An engine may paint a document before a script at the end of its body
  // has run (WebKit yields to paint before a script when nothing has been
  // painted yet), so a locked start would show the workspace unmasked.
  it('until its script has run the page paints nothing, not even its background', async () => {
    const p = ctx.page;
    const screen = async () => decodePng(Buffer.from(await p.d.cmd('GET', '/screenshot'), 'base64'));
    await p.d.navigate(`${p.server.base}/blank.html`);
    await p.d.setViewport(1280, 800);
    const blank = await screen();
    await p.d.navigate(`${p.server.base}/index.html?until=script`);
    assert.ok(await p.js(() => document.querySelector('main.page') !== null && !document.getElementById('lockPadHost').firstChild),
      'the workspace is parsed, the script has not run');
    const early = await screen();
    const differing = [];
    for (let i = 0; i < early.rgba.length && differing.length < 5; i += 4) {
      if (early.rgba.readUInt32BE(i) !== blank.rgba.readUInt32BE(i)) {
        const at = i / 4;
        differing.push(`(${at % early.width}, ${Math.floor(at / early.width)}): ${early.rgba.readUInt32BE(i).toString(16)}`);
      }
    }
    assert.equal(early.width, blank.width);
    assert.deepEqual(differing, [], 'pixels that differ from an empty page');
  });
});
