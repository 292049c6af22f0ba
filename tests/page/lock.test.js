'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();
const WRONG = '000001';

function snapshot(p) {
  return p.js(() => {
    const s = document.getElementById('lockScreen');
    const note = document.querySelector('.note');
    return {
      bodyClass: document.body.className,
      overflow: document.body.style.overflow,
      overlayHidden: s.hidden,
      visible: s.classList.contains('is-visible'),
      noteEditable: note.getAttribute('contenteditable'),
      stored: localStorage.getItem('ls_locked'),
    };
  });
}

describe('lock and unlock', () => {
  it('lock covers the page, takes editing and scrolling, blurs the focus and stores the flag', async () => {
    const p = ctx.page;
    await p.open();
    await p.js(() => {
      document.body.style.overflow = 'scroll';
      const extra = document.createElement('div');
      extra.id = 'extraEditable';
      extra.setAttribute('contenteditable', '');
      document.querySelector('main').appendChild(extra);
    });
    await p.d.click('.note');
    assert.equal(await p.js(() => document.activeElement.className), 'note');
    await p.fakeClock();

    await p.d.click('#btnLock');
    const right = await snapshot(p);
    assert.equal(right.bodyClass, 'is-locked');
    assert.equal(right.stored, '1');
    assert.equal(right.overlayHidden, false);
    await p.waitFor(() => document.getElementById('lockScreen').classList.contains('is-visible'));
    assert.deepEqual(await snapshot(p), {
      bodyClass: 'is-locked', overflow: 'hidden', overlayHidden: false, visible: true, noteEditable: 'false', stored: '1',
    });
    assert.equal(await p.js(() => document.activeElement === document.body), true, 'the note lost the focus');
    assert.equal(await p.js(() => document.getElementById('extraEditable').getAttribute('contenteditable')), 'false');
    assert.deepEqual(await p.hints(), { text: '请输入 6 位密码解锁', cls: 'lock-hint' });
    assert.match(await p.text('#lockClock'), /^\d\d:\d\d$/);
    assert.match(await p.text('#lockDate'), /^\d{4} 年 [1-9]\d? 月 [1-9]\d? 日 星期[日一二三四五六]$/);

    await p.enterPin(FACTORY_PIN);
    assert.deepEqual(await p.hints(), { text: '解锁成功', cls: 'lock-hint is-ok' });
    const fading = await snapshot(p);
    assert.equal(fading.bodyClass, 'is-locked', 'the class stays during the fade-out');
    assert.equal(fading.visible, false);
    assert.equal(fading.stored, '0');
    await p.tick(219);
    assert.equal((await snapshot(p)).bodyClass, 'is-locked', 'still fading out after 219 ms');
    await p.tick(1);
    assert.deepEqual(await snapshot(p), {
      bodyClass: '', overflow: 'scroll', overlayHidden: true, visible: false, noteEditable: 'true', stored: '0',
    });
    assert.equal(await p.js(() => document.getElementById('extraEditable').getAttribute('contenteditable')), 'true',
      'an empty contenteditable value comes back as "true"');
  });

  it('the clock shows local time and date and follows the minute and midnight', async () => {
    const p = ctx.page;
    await p.open();
    const start = await p.js(() => new Date(2026, 11, 31, 23, 58, 59, 500).getTime());
    await p.fakeClock(start);
    await p.d.click('#btnLock');
    assert.equal(await p.text('#lockClock'), '23:58');
    assert.equal(await p.text('#lockDate'), '2026 年 12 月 31 日 星期四');
    await p.tick(1000);
    assert.equal(await p.text('#lockClock'), '23:59');
    for (let i = 0; i < 6; i++) await p.tick(10000);
    assert.equal(await p.text('#lockClock'), '00:00');
    assert.equal(await p.text('#lockDate'), '2027 年 1 月 1 日 星期五');
    assert.equal(await p.js(() => window.__clock.intervals()), 1, 'one clock interval');
  });

  it('wrong PINs: count, then cool-downs of 2, 4, 6, 8, 10 and 10 s with a countdown', async () => {
    const p = ctx.page;
    await p.open();
    await p.fakeClock();
    await p.lock();
    for (const n of [1, 2]) {
      await p.enterPin(WRONG);
      assert.deepEqual(await p.hints(), { text: `密码不正确，请重试（已错 ${n} 次）`, cls: 'lock-hint is-error' });
    }
    for (const seconds of [2, 4, 6, 8, 10, 10]) {
      await p.enterPin(WRONG);
      assert.deepEqual(await p.hints(), { text: `错误次数过多，请 ${seconds} 秒后再试`, cls: 'lock-hint is-error' });
      assert.equal(await p.className('#lockPadHost > div'), 'keypad is-disabled');
      await p.tick(999);
      assert.equal((await p.hints()).text, `错误次数过多，请 ${seconds} 秒后再试`, 'within the first second');
      await p.tick(200);
      assert.equal((await p.hints()).text, `错误次数过多，请 ${seconds - 1 || 1} 秒后再试`);
      await p.tick(seconds * 1000 - 1199 - 1);
      assert.equal((await p.hints()).text, '错误次数过多，请 1 秒后再试');
      await p.tick(200);
      assert.deepEqual(await p.hints(), { text: '可以继续输入密码了', cls: 'lock-hint' });
      assert.equal(await p.className('#lockPadHost > div'), 'keypad');
    }
  });

  it('during a cool-down the keys are inert and the correct PIN is not taken', async () => {
    const p = ctx.page;
    await p.open();
    await p.fakeClock();
    await p.lock();
    for (let i = 0; i < 3; i++) await p.enterPin(WRONG);
    for (const k of [...FACTORY_PIN, 'ok']) await p.d.pointerClick(`#lockPadHost button[data-key="${k}"]`);
    assert.deepEqual(await p.filledDots('lock'), { total: 6, on: 0 });
    assert.equal(await p.js(() => [...document.querySelectorAll('#lockPadHost button')].every((b) => b.disabled)), true);
    assert.equal(await p.locked(), true);
    await p.tick(2000);
    await p.enterPin(FACTORY_PIN);
    assert.equal((await p.hints()).text, '解锁成功');
  });

  it('clicking btnLock while locked changes nothing: the failure count goes on', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    await p.enterPin(WRONG);
    await p.enterPin(WRONG);
    await p.press('lock', '12');
    await p.js(() => document.getElementById('btnLock').click());
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 2 次）');
    assert.deepEqual(await p.filledDots('lock'), { total: 6, on: 2 });
    await p.press('lock', 'back', 'back');
    await p.enterPin(WRONG);
    assert.equal((await p.hints()).text, '错误次数过多，请 2 秒后再试');
  });

  it('a lock during the unlock fade-out stays locked; the next unlock restores the state from before the first lock', async () => {
    const p = ctx.page;
    await p.open();
    await p.js(() => {
      document.body.style.overflow = 'auto';
      window.__classLog = [];
      new MutationObserver(() => window.__classLog.push(document.body.classList.contains('is-locked')))
        .observe(document.body, { attributes: true, attributeFilter: ['class'] });
    });
    await p.fakeClock();
    await p.lock();
    await p.enterPin(FACTORY_PIN);
    // The host's trigger, within the 220 ms fade-out.
    await p.tick(219);
    await p.js(() => document.getElementById('btnLock').click());
    await p.tick(1000); // well past the moment the first unlock's last step was due
    await p.waitFor(() => document.getElementById('lockScreen').classList.contains('is-visible'));
    const relocked = await snapshot(p);
    assert.deepEqual(relocked, {
      bodyClass: 'is-locked', overflow: 'hidden', overlayHidden: false, visible: true, noteEditable: 'false', stored: '1',
    });
    assert.deepEqual(await p.hints(), { text: '请输入 6 位密码解锁', cls: 'lock-hint' });
    assert.match(await p.text('#lockClock'), /^\d\d:\d\d$/);
    await p.unlockWith(FACTORY_PIN);
    assert.deepEqual(await snapshot(p), {
      bodyClass: '', overflow: 'auto', overlayHidden: true, visible: false, noteEditable: 'true', stored: '0',
    });
    const log = await p.js(() => window.__classLog);
    assert.equal(log[0], true);
    assert.equal(log.indexOf(false), log.length - 1, `the class was never dropped in between: ${log}`);
  });

  it('while locked no keydown reaches the page and text input, paste, cut, drop and the context menu are stopped', async () => {
    const p = ctx.page;
    await p.open();
    await p.js(() => {
      window.__seen = [];
      const types = ['keydown', 'beforeinput', 'paste', 'cut', 'drop', 'contextmenu'];
      for (const t of types) {
        document.addEventListener(t, () => window.__seen.push(`document:${t}`), true);
        document.querySelector('.note').addEventListener(t, () => window.__seen.push(`note:${t}`));
      }
      window.__fire = () => types.map((t) => {
        const e = new Event(t, { bubbles: true, cancelable: true });
        document.querySelector('.note').dispatchEvent(e);
        return [t, e.defaultPrevented];
      });
    });
    const before = await p.js(() => window.__fire());
    assert.ok(before.every(([, prevented]) => !prevented), 'unlocked: nothing is stopped');
    assert.equal(await p.js(() => window.__seen.length), 12);

    await p.d.click('.note');
    await p.d.keys('x');
    const typedBefore = await p.js(() => window.__seen.filter((s) => s.endsWith('keydown')).length);
    assert.ok(typedBefore >= 1, 'unlocked: keydown reaches the note');

    await p.lock();
    await p.js(() => { window.__seen = []; });
    const noteText = await p.text('.note');
    await p.d.keys('abc\uE007\uE004');
    const fired = await p.js(() => window.__fire());
    assert.deepEqual(fired, [['keydown', true], ['beforeinput', true], ['paste', true], ['cut', true], ['drop', true], ['contextmenu', true]]);
    assert.deepEqual(await p.js(() => window.__seen), ['document:contextmenu', 'note:contextmenu'],
      'only the context menu event passes, with its default prevented');
    assert.equal(await p.text('.note'), noteText);
  });

  it('the stored flag: exactly "1" locks at start, before DOMContentLoaded; other values do not', async () => {
    const p = ctx.page;
    for (const [value, locked] of [['1', true], ['0', false], ['true', false], [' 1', false], ['', false]]) {
      await p.open({ seed: { ls_locked: value }, prelude: ['probe'] });
      assert.deepEqual(await p.js(() => window.__atDomContentLoaded), { locked, overlayHidden: !locked }, `ls_locked=${JSON.stringify(value)}`);
    }
  });

  it('a reload while locked locks again with the remembered opacity and the count back at 0', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_opacity: '65' } });
    await p.lock();
    await p.enterPin(WRONG);
    await p.enterPin(WRONG);
    await p.load();
    assert.equal(await p.locked(), true);
    assert.equal(await p.js(() => document.getElementById('lockScreen').style.getPropertyValue('--mask-alpha')), '0.65');
    assert.equal(await p.text('#opacityLabel'), '遮罩 65%');
    await p.enterPin(WRONG);
    await p.enterPin(WRONG);
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 2 次）');
    await p.unlockWith(FACTORY_PIN);
    assert.equal((await p.stored()).ls_locked, '0');
  });

  it('a lock hides an open settings dialog; after the unlock it stays closed and opens again at the first step', async () => {
    const p = ctx.page;
    await p.open();
    await p.openSettings();
    await p.press('settings', FACTORY_PIN, 'ok', '12');
    assert.equal((await p.settings()).hint, '请输入新密码');
    await p.js(() => document.getElementById('btnLock').click());
    assert.equal((await p.settings()).open, false);
    await p.unlockWith(FACTORY_PIN);
    assert.equal((await p.settings()).open, false);
    await p.openSettings();
    assert.deepEqual(await p.settings(), {
      open: true, title: '修改密码', sub: '先输入当前密码，验证通过后再设置新密码。', hint: '请输入当前密码', hintCls: 'modal-hint',
    });
    assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 0 });
  });
});
