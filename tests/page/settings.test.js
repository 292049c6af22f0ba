'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, hashPin, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();

const OPENED = { open: true, title: '修改密码', sub: '先输入当前密码，验证通过后再设置新密码。', hint: '请输入当前密码', hintCls: 'modal-hint' };
const NEW = '当前密码已验证，请设置新的 6 位数字密码。';
const CONFIRM = '请再输入一次新密码，确认无误后立即生效。';

// window.confirm and window.alert answered by the test; their texts recorded.
function answerDialogs(p, confirmAnswer) {
  return p.js((answer) => {
    window.__dialogs = [];
    window.confirm = (text) => { window.__dialogs.push(['confirm', text]); return answer; };
    window.alert = (text) => { window.__dialogs.push(['alert', text]); };
  }, confirmAnswer);
}

describe('PIN change', () => {
  it('three steps with their texts; a mismatch goes back to the new PIN; the new hash uses the stored salt', async () => {
    const p = ctx.page;
    await p.open();
    await p.fakeClock();
    const before = await p.stored();
    await p.openSettings();
    assert.deepEqual(await p.settings(), OPENED);

    const steps = [
      ['111111', { sub: OPENED.sub, hint: '当前密码不正确，请重试', hintCls: 'modal-hint is-error' }],
      [FACTORY_PIN, { sub: NEW, hint: '请输入新密码', hintCls: 'modal-hint' }],
      ['246802', { sub: CONFIRM, hint: '请再次输入新密码', hintCls: 'modal-hint' }],
      ['246803', { sub: '请设置新的 6 位数字密码。', hint: '两次输入不一致，请重新设置新密码', hintCls: 'modal-hint is-error' }],
      ['135246', { sub: CONFIRM, hint: '请再次输入新密码', hintCls: 'modal-hint' }],
      ['135246', { sub: '新密码已保存，下次解锁请使用新密码。', hint: '修改成功', hintCls: 'modal-hint is-ok' }],
    ];
    for (const [pin, want] of steps) {
      await p.press('settings', pin, 'ok');
      assert.deepEqual(await p.settings(), { open: true, title: '修改密码', ...want }, `after ${pin}`);
    }
    assert.equal(await p.className('#settingsPadHost > div'), 'keypad keypad--light is-disabled');
    const after = await p.stored();
    assert.equal(after.ls_salt, before.ls_salt);
    assert.equal(after.ls_hash, hashPin(before.ls_salt, '135246'));

    await p.tick(1099);
    assert.equal((await p.settings()).open, true, 'still open 1,099 ms after the success');
    await p.tick(1);
    assert.equal((await p.settings()).open, false, 'closed 1,100 ms after the success');
    await p.openSettings();
    assert.deepEqual(await p.settings(), OPENED);
    assert.equal(await p.className('#settingsPadHost > div'), 'keypad keypad--light');
    await p.d.click('#btnCloseSettings');

    await p.lock();
    await p.enterPin(FACTORY_PIN);
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 1 次）');
    await p.unlockWith('135246');
    assert.equal(await p.locked(), false);
  });

  it('the new PIN may be the current one', async () => {
    const p = ctx.page;
    await p.open();
    const before = await p.stored();
    await p.openSettings();
    await p.press('settings', FACTORY_PIN, 'ok', FACTORY_PIN, 'ok', FACTORY_PIN, 'ok');
    assert.equal((await p.settings()).hint, '修改成功');
    assert.deepEqual(await p.stored(), before);
  });

  it('closes through its button and the backdrop, not through a click in the card or Escape; closing clears hint and entry', async () => {
    const p = ctx.page;
    await p.open();
    const closers = [
      ['close button', () => p.d.click('#btnCloseSettings')],
      ['backdrop', () => p.d.pointerClick('#settingsModal', [6, 6])],
    ];
    for (const [name, close] of closers) {
      await p.openSettings();
      await p.press('settings', FACTORY_PIN, 'ok', '12');
      await p.d.pointerClick('#settingsTitle');
      await p.d.pointerClick('.modal-card', [5, 5]);
      await p.d.keys('\uE00C');
      assert.equal((await p.settings()).open, true, `${name}: still open after clicks in the card and Escape`);
      await close();
      const s = await p.settings();
      assert.equal(s.open, false, name);
      assert.equal(s.hint, '');
      assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 0 });
    }
    await p.openSettings();
    assert.deepEqual(await p.settings(), OPENED, 'every opening starts at the current PIN');
  });

  it('reopened before the success close fires, the new opening stays open', async () => {
    const p = ctx.page;
    await p.open();
    await p.fakeClock();
    await p.openSettings();
    await p.press('settings', FACTORY_PIN, 'ok', '999111', 'ok', '999111', 'ok');
    await p.d.click('#btnCloseSettings');
    await p.openSettings();
    await p.press('settings', '9');
    await p.tick(1100); // the first opening's close is now due and has run
    assert.equal((await p.settings()).open, true);
    assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 1 });
  });
});

describe('PIN change on a disk that cannot keep it', () => {
  it('is not reported as saved, says once that changes are not kept, and the new PIN works until a reload', async () => {
    const p = ctx.page;
    await p.open({ prelude: ['host-disk-full'] });
    await p.fakeClock();
    const notice = () => p.js(() => {
      const n = document.getElementById('storageNotice');
      return { shown: !n.hidden, text: n.textContent };
    });
    const NOTICE = '存储空间不足：释放空间之前，密码与设置的更改不会被保存。';
    assert.deepEqual(await notice(), { shown: true, text: NOTICE }, 'said from the start');
    await p.openSettings();
    for (const pin of [FACTORY_PIN, '246802', '246802']) await p.press('settings', pin, 'ok');
    assert.deepEqual(await p.settings(), {
      open: true, title: '修改密码',
      sub: '新密码仅在本次运行中有效，重新启动后仍需使用原密码。',
      hint: '存储空间不足，新密码未能保存', hintCls: 'modal-hint is-error'
    });
    assert.equal(await p.js(() => document.querySelectorAll('.storage-notice:not([hidden])').length), 1);
    assert.equal(await p.js(() => window.__profileAsked), 2, 'asked at the start and before the answer');
    await p.tick(3999);
    assert.equal((await p.settings()).open, true, 'left open long enough to read');
    await p.tick(1);
    assert.equal((await p.settings()).open, false);
    await p.lock();
    await p.unlockWith('246802');
    assert.equal(await p.locked(), false, 'the new PIN unlocks in this run');
  });
});

describe('factory reset', () => {
  it('declined: nothing changes', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_opacity: '67' } });
    const before = await p.stored();
    await p.openSettings();
    await answerDialogs(p, false);
    await p.d.click('#btnFactoryReset');
    assert.deepEqual(await p.js(() => window.__dialogs), [
      ['confirm', `将清除本地保存的密码与偏好设置，密码恢复为出厂值 ${FACTORY_PIN}，且会解除当前锁定状态。确定继续？`],
    ]);
    assert.deepEqual(await p.stored(), before);
    assert.equal((await p.settings()).open, true);
    assert.equal(await p.text('#opacityLabel'), '遮罩 67%');
  });

  it('confirmed: new salt, factory PIN, opacity back to 60 unstored, dialog closed, page unlocked', async () => {
    const p = ctx.page;
    const salt = 'aaaabbbbccccddddeeeeffff00001111';
    await p.open({ seed: { ls_salt: salt, ls_hash: hashPin(salt, '555777'), ls_opacity: '52' } });
    await p.openSettings();
    await answerDialogs(p, true);
    await p.d.click('#btnFactoryReset');
    const dialogs = await p.js(() => window.__dialogs);
    assert.deepEqual(dialogs.map((d) => d[0]), ['confirm', 'alert']);
    assert.equal(dialogs[1][1], `已恢复出厂设置，密码为 ${FACTORY_PIN}。`);
    const s = await p.stored();
    assert.match(s.ls_salt, /^[0-9a-f]{32}$/);
    assert.notEqual(s.ls_salt, salt);
    assert.equal(s.ls_hash, hashPin(s.ls_salt, FACTORY_PIN));
    assert.equal(s.ls_opacity, null);
    assert.equal(s.ls_locked, null);
    assert.equal((await p.settings()).open, false);
    assert.equal(await p.locked(), false);
    assert.equal(await p.text('#opacityLabel'), '遮罩 60%');

    await p.lock();
    assert.equal(await p.js(() => document.getElementById('lockScreen').style.getPropertyValue('--mask-alpha')), '0.60');
    await p.enterPin('555777');
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 1 次）');
    await p.unlockWith(FACTORY_PIN);
    assert.equal(await p.locked(), false);
  });
});
