'use strict';
// The keyboard on the keypads: while locked the digit keys of the top row and
// of the number block, Backspace and either Enter press the lock keypad's
// keys, and no key reaches anything else; while the settings dialog is open
// the same keys press its keypad. Keys are typed through WebDriver, as a
// person types them.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();

// WebDriver's key values.
const BACKSPACE = '\uE003';
const RETURN = '\uE006'; // the main Enter key
const NUMPAD_ENTER = '\uE007';
const NUMPAD = (digit) => String.fromCharCode(0xE01A + Number(digit));
const WRONG = '000001';

// Every key event that gets past the page's own handlers, wherever it lands,
// and the note's text.
function recordKeysBelow(p) {
  return p.js(() => {
    window.__keysBelow = [];
    const note = document.querySelector('.note');
    for (const type of ['keydown', 'keypress', 'keyup', 'input']) {
      document.addEventListener(type, (e) => window.__keysBelow.push(`${type} ${e.key || ''}`));
      note.addEventListener(type, (e) => window.__keysBelow.push(`note ${type} ${e.key || ''}`));
    }
  });
}

function below(p) {
  return p.js(() => ({ keys: window.__keysBelow, note: document.querySelector('.note').textContent,
    opacity: document.getElementById('opacityRange').value }));
}

describe('the keyboard on the lock keypad', () => {
  it('digits of either row, Backspace and Enter act as the keys do', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    // Typed keys, then the dots and the hint they leave.
    const steps = [
      ['123', 3, '请输入 6 位密码解锁'],
      [BACKSPACE, 2, '请输入 6 位密码解锁'],
      [NUMPAD('4') + NUMPAD('0'), 4, '请输入 6 位密码解锁'],
      [RETURN, 4, '密码为 6 位数字'],
      [BACKSPACE.repeat(5), 0, '密码为 6 位数字'],
      ['1234567', 6, '密码为 6 位数字'], // a seventh digit is ignored
    ];
    for (const [keys, on, hint] of steps) {
      await p.d.keys(keys);
      assert.deepEqual(await p.filledDots('lock'), { total: 6, on }, JSON.stringify(keys));
      assert.equal((await p.hints()).text, hint, JSON.stringify(keys));
    }
    await p.d.keys(BACKSPACE.repeat(6));
    await p.d.keys([...FACTORY_PIN].map(NUMPAD).join('') + NUMPAD_ENTER);
    assert.deepEqual(await p.hints(), { text: '解锁成功', cls: 'lock-hint is-ok' });
    await p.waitFor(() => !document.body.classList.contains('is-locked'));
  });

  it('typed wrong PINs are counted and cool down; during the cool-down keys do nothing', async () => {
    const p = ctx.page;
    await p.open();
    await p.fakeClock();
    await p.lock();
    for (const n of [1, 2]) {
      await p.d.keys(WRONG + RETURN);
      assert.deepEqual(await p.hints(), { text: `密码不正确，请重试（已错 ${n} 次）`, cls: 'lock-hint is-error' });
    }
    await p.d.keys(WRONG + RETURN);
    assert.deepEqual(await p.hints(), { text: '错误次数过多，请 2 秒后再试', cls: 'lock-hint is-error' });
    await p.d.keys(FACTORY_PIN + RETURN);
    assert.deepEqual(await p.filledDots('lock'), { total: 6, on: 0 }, 'the keys are inert');
    assert.equal(await p.locked(), true);
    await p.tick(2000);
    assert.equal((await p.hints()).text, '可以继续输入密码了');
    await p.d.keys(WRONG + RETURN);
    assert.equal((await p.hints()).text, '错误次数过多，请 4 秒后再试', 'the fourth wrong PIN');
  });

  it('no key reaches the workspace, the note or the slider while locked', async () => {
    const p = ctx.page;
    await p.open();
    await recordKeysBelow(p);
    const before = await below(p);
    await p.d.click('.note');
    await p.lock();
    await p.d.keys(`12ab ${BACKSPACE}${RETURN}\uE012\uE014\uE004x`); // with arrows and Tab
    await p.js(() => document.getElementById('opacityRange').focus());
    await p.d.keys('\uE012\uE012\uE010'); // left, left, End on the slider
    const after = await below(p);
    assert.deepEqual(after.keys, []);
    assert.equal(after.note, before.note);
    assert.equal(after.opacity, before.opacity);
    assert.deepEqual(await p.filledDots('lock'), { total: 6, on: 1 }, '1, 2, Backspace; Enter on two digits');
  });

  it('a held key enters its digit once; with Ctrl or Alt held a key enters nothing; a key goes by what it types', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    // The repeats a held key sends, as the browser marks them.
    await p.js(() => {
      const send = (init) => window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
      send({ key: '5', code: 'Digit5' });
      for (let i = 0; i < 8; i++) send({ key: '5', code: 'Digit5', repeat: true });
      send({ key: '7', code: 'Numpad7', ctrlKey: true });
      send({ key: '8', code: 'Digit8', altKey: true });
      // A letter wherever the keymap puts it; the number block with Num Lock off.
      send({ key: 'a', code: 'Digit1' });
      send({ key: 'End', code: 'Numpad1' });
    });
    assert.deepEqual(await p.filledDots('lock'), { total: 6, on: 2 });
  });
});

describe('the keyboard on the settings keypad', () => {
  it('while the dialog is open its keypad takes the digits, Backspace and Enter, and nothing else gets them', async () => {
    const p = ctx.page;
    await p.open();
    await recordKeysBelow(p);
    const note = (await below(p)).note;
    await p.openSettings();
    await p.d.keys(`12${BACKSPACE}`);
    assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 1 });
    await p.d.keys(RETURN);
    assert.equal((await p.settings()).hint, '密码为 6 位数字');
    await p.d.keys(BACKSPACE + FACTORY_PIN + NUMPAD_ENTER);
    assert.deepEqual(await p.settings(), {
      open: true, title: '修改密码', sub: '当前密码已验证，请设置新的 6 位数字密码。', hint: '请输入新密码', hintCls: 'modal-hint',
    });
    assert.deepEqual(await below(p), { keys: [], note, opacity: '60' });

    // Closed, the keyboard types into the note again.
    await p.d.click('#btnCloseSettings');
    await p.d.click('.note');
    await p.d.keys('42');
    assert.ok((await below(p)).note.includes('42'));
    assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 0 });
  });
});
