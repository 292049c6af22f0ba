'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, hashPin, sha256, pageSha256Source, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();

describe('SHA-256 routine of the page', () => {
  const inputs = [
    ['empty', ''],
    ['abc', 'abc'],
    ['55 bytes: one block with the length', 'a'.repeat(55)],
    ['56 bytes: the length spills into a second block', 'a'.repeat(56)],
    ['63 bytes', 'b'.repeat(63)],
    ['64 bytes', 'c'.repeat(64)],
    ['65 bytes', 'd'.repeat(65)],
    ['119 and 120 bytes', 'e'.repeat(119)],
    ['120 bytes', 'e'.repeat(120)],
    ['first text of the PIN chain', `${'0f'.repeat(16)}:907318${'0f'.repeat(16)}`],
    ['long, many blocks', 'Veilora-'.repeat(40000) + 'x'],
    ['two-byte UTF-8', 'é ü ß ñ'],
    ['three-byte UTF-8', '密码 修改成功 星期四'],
    ['four-byte UTF-8 (surrogate pair)', '🔒 lock 🔑'],
    ['unpaired surrogates become U+FFFD', 'a\ud800b\udc00c\ud83d'],
    ['mixed, crossing block edges', ('密a🔒' + 'x'.repeat(13)).repeat(50)],
  ];

  it('matches node crypto for short, block-edge, long and non-ASCII inputs', async () => {
    const src = pageSha256Source();
    // Sent as UTF-16 code units: unpaired surrogates do not survive JSON.
    const units = inputs.map(([, t]) => Array.from({ length: t.length }, (_, i) => t.charCodeAt(i)));
    const got = await ctx.page.js((code, list) => {
      const sha256 = new Function(`${code}\nreturn sha256;`)();
      const out = list.map((u) => {
        let t = '';
        for (let i = 0; i < u.length; i += 4096) t += String.fromCharCode.apply(null, u.slice(i, i + 4096));
        return sha256.hex(t);
      });
      // The routine reuses its buffers: a short input after a long one.
      out.push(sha256.hex('abc'));
      return out;
    }, src, units);
    inputs.forEach(([name, text], i) => assert.equal(got[i], sha256(text), name));
    assert.equal(got[inputs.length], sha256('abc'), 'abc after the long inputs');
  });

  it('the PIN chain matches an independent computation', async () => {
    const cases = [
      ['00112233445566778899aabbccddeeff', '907318'],
      ['ffffffffffffffffffffffffffffffff', '000000'],
      ['盐🔒', '123456'],
      ['s'.repeat(55), '111111'], // the longest salt whose block holds its padding
      ['s'.repeat(56), '111111'],
      ['长'.repeat(40), '222222'],
      ['', '333333'],
    ];
    const src = pageSha256Source();
    const got = await ctx.page.js((code, list) => {
      const sha256 = new Function(`${code}\nreturn sha256;`)();
      return list.map(([salt, pin]) => sha256.chain(salt, pin, 800));
    }, src, cases);
    cases.forEach(([salt, pin], i) => assert.equal(got[i], hashPin(salt, pin), `${salt} ${pin}`));
  });
});

describe('PIN store', () => {
  it('a new profile gets a random salt and the factory PIN, which unlocks', async () => {
    const p = ctx.page;
    await p.open();
    const first = await p.stored();
    assert.match(first.ls_salt, /^[0-9a-f]{32}$/);
    assert.equal(first.ls_hash, hashPin(first.ls_salt, FACTORY_PIN));
    assert.equal(first.ls_opacity, null);
    assert.equal(first.ls_locked, null);

    await p.open();
    const second = await p.stored();
    assert.notEqual(second.ls_salt, first.ls_salt, 'each new profile draws its own salt');

    await p.lock();
    await p.unlockWith(FACTORY_PIN);
    assert.equal(await p.locked(), false);
  });

  it('a seeded salt and hash of another PIN: that PIN unlocks, the factory PIN does not', async () => {
    const p = ctx.page;
    const salt = '5e1f0c3a9b7d2e4f6a8c0b1d3e5f7a9c';
    await p.open({ seed: { ls_salt: salt, ls_hash: hashPin(salt, '246810') } });
    await p.lock();
    await p.enterPin(FACTORY_PIN);
    assert.deepEqual(await p.hints(), { text: '密码不正确，请重试（已错 1 次）', cls: 'lock-hint is-error' });
    await p.unlockWith('246810');
    assert.equal(await p.locked(), false);
    assert.equal((await p.stored()).ls_salt, salt, 'an unlock leaves the salt alone');
  });

  const incomplete = [
    ['hash without salt', (h) => ({ ls_hash: h })],
    ['empty salt', (h) => ({ ls_salt: '', ls_hash: h })],
    ['salt without hash', () => ({ ls_salt: 'abcdefabcdefabcdefabcdefabcdefab' })],
    ['empty hash', () => ({ ls_salt: 'abcdefabcdefabcdefabcdefabcdefab', ls_hash: '' })],
  ];
  for (const [name, seed] of incomplete) {
    it(`an incomplete pair (${name}) is replaced by a new salt and the factory PIN`, async () => {
      const p = ctx.page;
      const old = hashPin('abcdefabcdefabcdefabcdefabcdefab', '111111');
      await p.open({ seed: seed(old) });
      const s = await p.stored();
      assert.match(s.ls_salt, /^[0-9a-f]{32}$/);
      assert.notEqual(s.ls_salt, 'abcdefabcdefabcdefabcdefabcdefab');
      assert.equal(s.ls_hash, hashPin(s.ls_salt, FACTORY_PIN));
    });
  }

  it('a damaged hash rejects every PIN and is not repaired at start', async () => {
    const p = ctx.page;
    const salt = '0123456789abcdef0123456789abcdef';
    const upper = hashPin(salt, FACTORY_PIN).toUpperCase();
    await p.open({ seed: { ls_salt: salt, ls_hash: upper } });
    await p.lock();
    await p.enterPin(FACTORY_PIN);
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 1 次）');
    assert.deepEqual(await p.stored(), { ls_salt: salt, ls_hash: upper, ls_opacity: null, ls_locked: '1' });
  });

  it('a refused write is read from memory: a changed PIN applies even though the old hash stays on disk', async () => {
    const p = ctx.page;
    await p.open();
    const before = await p.stored();
    // Storage that reads fine but has no room for a new hash.
    await p.js(() => {
      const real = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === 'ls_hash') throw new DOMException('full', 'QuotaExceededError');
        return real.call(this, k, v);
      };
    });
    await p.openSettings();
    await p.press('settings', FACTORY_PIN, 'ok', '135790', 'ok', '135790', 'ok');
    assert.equal((await p.settings()).hint, '修改成功');
    assert.equal((await p.stored()).ls_hash, before.ls_hash, 'the old hash is still stored');
    await p.waitFor(() => document.getElementById('settingsModal').hidden);

    await p.lock();
    await p.enterPin(FACTORY_PIN);
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 1 次）', 'the old PIN must not unlock');
    await p.unlockWith('135790');
    assert.equal(await p.locked(), false);
  });

  it('storage that throws on every access: PIN check, PIN change and opacity work in memory; a reload starts from the factory state', async () => {
    const p = ctx.page;
    await p.open({ prelude: ['storage-throws'] });
    await p.lock();
    await p.d.click('.chip[data-opacity="70"]');
    await p.unlockWith(FACTORY_PIN);
    assert.equal(await p.locked(), false);

    await p.openSettings();
    await p.press('settings', FACTORY_PIN, 'ok', '864200', 'ok', '864200', 'ok');
    assert.equal((await p.settings()).hint, '修改成功');
    await p.waitFor(() => document.getElementById('settingsModal').hidden);
    await p.lock();
    assert.equal(await p.text('#opacityLabel'), '遮罩 70%');
    await p.enterPin(FACTORY_PIN);
    assert.equal((await p.hints()).text, '密码不正确，请重试（已错 1 次）');
    await p.unlockWith('864200');
    await p.lock(); // lock again before reloading: the flag lives in memory only

    await p.load(['storage-throws']);
    assert.equal(await p.locked(), false, 'a reload starts unlocked');
    assert.equal(await p.text('#opacityLabel'), '遮罩 60%');
    await p.lock();
    await p.unlockWith(FACTORY_PIN);
    assert.equal(await p.locked(), false);
  });
});
