'use strict';
// Under the mask nothing of the workspace or the settings dialog is reachable:
// not by focus, not by a script's click on its buttons, not by assistive
// technology (inert takes them out of the accessibility tree), nor the
// factory PIN's digits. Every lock shows the mask at full strength from its
// first frame.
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

  it('every lock shows the mask at full strength in its first frame, restored or by click; the unlock fades out', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_locked: '1' }, prelude: ['maskFirstFrame'] });
    await p.waitFor(() => window.__mask && window.__mask.firstFrame);
    assert.deepEqual(await p.js(() => window.__mask), {
      atDomContentLoaded: { opacity: '1', transitions: 0 },
      firstFrame: { opacity: '1', transitions: 0 },
    });

    await p.open();
    // Opacity transitions counted as they start, from before the click to
    // two frames after it, then through the unlock.
    await p.js(() => {
      const s = document.getElementById('lockScreen');
      window.__fades = 0;
      s.addEventListener('transitionrun', (e) => { if (e.propertyName === 'opacity') window.__fades++; });
    });
    const byClick = await p.js(() => new Promise((resolve) => {
      const s = document.getElementById('lockScreen');
      document.getElementById('btnLock').click();
      const right = getComputedStyle(s).opacity;
      requestAnimationFrame(() => requestAnimationFrame(() => resolve({
        right, later: getComputedStyle(s).opacity, fades: window.__fades,
      })));
    }));
    assert.deepEqual(byClick, { right: '1', later: '1', fades: 0 });
    await p.enterPin(FACTORY_PIN);
    await p.waitFor(() => window.__fades === 1);
  });

  it('the factory PIN is drawn nowhere while the mask is up and comes back unchanged at the unlock', async () => {
    const p = ctx.page;
    await p.open();
    // Each text that shows the PIN, with whether it is drawn.
    const showing = () => p.js((pin) => {
      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const drawn = !n.parentElement.closest('script, style');
        if (drawn && n.textContent.includes(pin)) found.push([n.textContent, getComputedStyle(n.parentElement).visibility]);
      }
      return { found, tips: document.querySelector('.card .tips').textContent };
    }, FACTORY_PIN);
    const open = await showing();
    assert.deepEqual(open.found, [[FACTORY_PIN, 'visible']]);
    assert.ok(open.tips.includes(`出厂密码 ${FACTORY_PIN}，共 6 位`));
    await p.fakeClock();
    await p.d.click('#btnLock');
    assert.deepEqual((await showing()).found, [[FACTORY_PIN, 'hidden']], 'locked');
    await p.enterPin(FACTORY_PIN);
    assert.deepEqual((await showing()).found, [[FACTORY_PIN, 'hidden']], 'while the unlock fades out');
    await p.tick(220);
    assert.deepEqual(await showing(), open, 'unlocked');
  });

  it('where the web view paints in software the panels are plain and dense; elsewhere frosted', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    const look = () => p.js(() => {
      const read = (css) => {
        const s = getComputedStyle(document.querySelector(css));
        const alpha = /rgba?\(([^)]*)\)/.exec(s.backgroundColor)[1].split(',').map(Number)[3];
        return { alpha: alpha === undefined ? 1 : alpha, blur: (s.backdropFilter || s.webkitBackdropFilter || 'none') };
      };
      return { panel: read('.lock-panel'), bar: read('.opacity-bar') };
    });
    const frosted = await look();
    assert.deepEqual(frosted, { panel: { alpha: 0.07, blur: 'blur(6px)' }, bar: { alpha: 0.3, blur: 'blur(8px)' } });
    // What the host's script marks on the page when its web view paints in software.
    await p.js(() => document.documentElement.classList.add('is-painted-in-software'));
    const plain = await look();
    assert.ok(plain.panel.alpha >= 0.8, `panel ${plain.panel.alpha}`);
    assert.ok(plain.bar.alpha >= 0.8, `bar ${plain.bar.alpha}`);
  });

  it('where the web view paints in software a correct PIN takes the mask off at once; elsewhere it fades out', async () => {
    const p = ctx.page;
    // The overlay's fade, and its opacity in the same task as the PIN's OK.
    const unlocking = async (software) => {
      await p.open();
      if (software) await p.js(() => document.documentElement.classList.add('is-painted-in-software'));
      await p.lock();
      const fade = await p.js(() => getComputedStyle(document.getElementById('lockScreen')).transitionDuration);
      await p.fakeClock();
      await p.enterPin(FACTORY_PIN);
      const opacity = await p.js(() => Number(getComputedStyle(document.getElementById('lockScreen')).opacity));
      assert.ok(await p.js(() => document.body.classList.contains('is-locked')), 'the 220 ms step is still to come');
      await p.tick(220);
      await p.waitFor(() => !document.body.classList.contains('is-locked'));
      return { fade, opacity };
    };
    assert.deepEqual(await unlocking(true), { fade: '0s', opacity: 0 }, 'painted in software');
    assert.notEqual((await unlocking(false)).fade, '0s', 'composited: the fade stays');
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
