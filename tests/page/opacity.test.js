'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, FACTORY_PIN } = require('./support/harness');

const ctx = usePage();

function shown(p) {
  return p.js(() => ({
    alpha: document.getElementById('lockScreen').style.getPropertyValue('--mask-alpha'),
    label: document.getElementById('opacityLabel').textContent,
    slider: document.getElementById('opacityRange').value,
    active: [...document.querySelectorAll('#lockScreen .chip.is-active')].map((c) => c.dataset.opacity),
    background: getComputedStyle(document.getElementById('lockScreen')).backgroundColor,
  }));
}

function expected(v) {
  return {
    alpha: (v / 100).toFixed(2),
    label: `遮罩 ${v}%`,
    slider: String(v),
    active: [50, 60, 70].includes(v) ? [String(v)] : [],
    background: `rgba(52, 60, 78, ${v / 100})`,
  };
}

// The slider as a person drags it: value changes with input events, then
// one change event at release.
function drag(p, values, commit) {
  return p.js((vals, done) => {
    const r = document.getElementById('opacityRange');
    for (const v of vals) {
      r.value = String(v);
      r.dispatchEvent(new Event('input', { bubbles: true }));
    }
    if (done) r.dispatchEvent(new Event('change', { bubbles: true }));
  }, values, commit);
}

describe('mask opacity', () => {
  const stored = [
    ['65', 65], ['100', 70], ['10', 50], ['49.5', 50], ['55.5', 56], ['50', 50], ['70', 70],
    ['abc', 60], ['0', 60], ['', 60], [undefined, 60], ['-3', 50], ['69.4', 69],
  ];
  it('a stored value is rounded, then clamped to 50..70; nonsense, 0 and a missing key give 60', async () => {
    const p = ctx.page;
    for (const [value, v] of stored) {
      await p.open({ seed: value === undefined ? {} : { ls_opacity: value } });
      assert.deepEqual(await shown(p), expected(v), `ls_opacity=${JSON.stringify(value)}`);
      assert.equal((await p.stored()).ls_opacity, value === undefined ? null : value, 'start does not store');
    }
  });

  it('slider moves render at once but store only when committed; chips store at once', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    await drag(p, [52, 57, 63], false);
    assert.deepEqual(await shown(p), expected(63));
    assert.equal((await p.stored()).ls_opacity, null);
    await drag(p, [66], true);
    assert.deepEqual(await shown(p), expected(66));
    assert.equal((await p.stored()).ls_opacity, '66');

    for (const chip of ['50', '70', '60']) {
      await p.d.click(`.chip[data-opacity="${chip}"]`);
      assert.deepEqual(await shown(p), expected(Number(chip)));
      assert.equal((await p.stored()).ls_opacity, chip);
    }
  });

  it('a drag that is never committed leaves the stored value for the next start', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_opacity: '55' } });
    await p.lock();
    await drag(p, [68, 69], false);
    await p.load();
    assert.deepEqual(await shown(p), expected(55));
  });

  it('the opacity outlives an unlock: the next lock shows what the label shows', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    await p.d.click('.chip[data-opacity="70"]');
    await p.unlockWith(FACTORY_PIN);
    assert.equal((await shown(p)).alpha, '0.70');
    await p.lock();
    assert.deepEqual(await shown(p), expected(70));
  });

  it('while locked, keys do not move the slider', async () => {
    const p = ctx.page;
    await p.open();
    await p.lock();
    await p.js(() => document.getElementById('opacityRange').focus());
    await p.d.keys('\uE014\uE014\uE013');
    assert.deepEqual(await shown(p), expected(60));
  });
});
