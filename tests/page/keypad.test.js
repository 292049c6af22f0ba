'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();

// The two keypads and how each is brought on screen.
const PADS = [
  { pad: 'lock', host: '#lockPadHost', ok: '解锁', light: false, show: (p) => p.lock(),
    hint: async (p) => (await p.hints()).text },
  { pad: 'settings', host: '#settingsPadHost', ok: '确认', light: true, show: (p) => p.openSettings(),
    hint: async (p) => (await p.settings()).hint },
];

describe('keypads', () => {
  for (const K of PADS) {
    it(`${K.pad} keypad: twelve keys in order with their labels`, async () => {
      const p = ctx.page;
      await p.open();
      await K.show(p);
      const keys = await p.js((host) => {
        const grid = document.querySelector(`${host} > div`);
        return {
          grid: grid.className,
          hostChildren: document.querySelector(host).children.length,
          keys: [...grid.children].map((b) => [b.tagName, b.type, b.dataset.key, b.className, b.textContent, b.getAttribute('aria-label')]),
        };
      }, K.host);
      assert.equal(keys.grid, K.light ? 'keypad keypad--light' : 'keypad');
      assert.equal(keys.hostChildren, 1);
      const digit = (d) => ['BUTTON', 'button', d, '', d, `数字 ${d}`];
      assert.deepEqual(keys.keys, [
        digit('1'), digit('2'), digit('3'), digit('4'), digit('5'), digit('6'), digit('7'), digit('8'), digit('9'),
        ['BUTTON', 'button', 'back', 'is-fn', '⌫', '删除'],
        digit('0'),
        ['BUTTON', 'button', 'ok', 'is-ok', K.ok, '确认'],
      ]);
      assert.deepEqual(await p.filledDots(K.pad), { total: 6, on: 0 });
    });

    it(`${K.pad} keypad: digits fill dots, a seventh is ignored, delete steps back, OK before six digits keeps them`, async () => {
      const p = ctx.page;
      await p.open();
      await K.show(p);
      const steps = [
        [['ok'], 0, true],
        [['back'], 0, false],
        [['123'], 3, false],
        [['ok'], 3, true],
        [['45'], 5, false],
        [['ok'], 5, true],
        [['6'], 6, false],
        [['7'], 6, false],
        [['back', 'back'], 4, false],
      ];
      for (const [keys, on, incomplete] of steps) {
        await p.js(() => { document.getElementById('lockHint').textContent = '-'; document.getElementById('settingsHint').textContent = '-'; });
        await p.press(K.pad, ...keys);
        assert.deepEqual(await p.filledDots(K.pad), { total: 6, on }, `after ${keys.join(' ')}`);
        assert.equal(await K.hint(p), incomplete ? '密码为 6 位数字' : '-', `hint after ${keys.join(' ')}`);
      }
    });
  }

  it('the light dots and the error styles of both hints', async () => {
    const p = ctx.page;
    await p.open();
    assert.equal(await p.className('#settingsDots'), 'dots dots--light');
    await p.openSettings();
    await p.press('settings', 'ok');
    assert.equal((await p.settings()).hintCls, 'modal-hint is-error');
    await p.d.click('#btnCloseSettings');
    await p.lock();
    await p.press('lock', 'ok');
    assert.equal((await p.hints()).cls, 'lock-hint is-error');
  });

  it('a complete entry is submitted only with OK, and the dots are hollow when the owner answers', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    await p.press('lock', FACTORY_PIN);
    assert.equal(await p.locked(), true, 'six digits alone do not submit');
    await p.js(() => {
      // Record the dots at the moment the hint changes.
      window.__dotsAtAnswer = null;
      new MutationObserver(() => {
        if (window.__dotsAtAnswer === null) window.__dotsAtAnswer = document.querySelectorAll('#lockDots i.on').length;
      }).observe(document.getElementById('lockHint'), { childList: true, characterData: true, subtree: true });
    });
    await p.press('lock', 'ok');
    assert.equal(await p.js(() => window.__dotsAtAnswer), 0);
    assert.equal((await p.hints()).text, '解锁成功');
  });

  it('a key typed outside the dialog enters nothing on the settings keypad', async () => {
    const p = ctx.page;
    await p.open();
    await p.d.click('.note');
    await p.d.keys('234567');
    await p.openSettings();
    assert.deepEqual(await p.filledDots('settings'), { total: 6, on: 0 });
    assert.equal((await p.settings()).hint, '请输入当前密码');
  });
});
