'use strict';
// How the overlay draws: the keypad panel frosts what lies behind it, and
// the clock leaves the page alone between changes of its text.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { usePage, FACTORY_PIN } = require('./support/harness');
const { decodePng, detail } = require('./support/png');

const ctx = usePage();

// Dense dark text over the whole viewport, under the overlay: the fine detail
// that the panel's blur has to take away.
function addTextBehind(p) {
  return p.js(() => {
    const text = document.createElement('div');
    text.id = 'textBehind';
    text.style.cssText = 'position:fixed;inset:0;z-index:1;overflow:hidden;pointer-events:none;background:#fff;color:#141a24;' +
      'font:14px/17px sans-serif;word-break:break-all';
    text.textContent = '把十一月的对账表交给财务 Veilora 0123456789 '.repeat(600);
    document.body.appendChild(text);
  });
}

// Waits until the fade-in has ended and a frame has been drawn since.
async function overlayShown(p) {
  assert.ok(await p.waitFor(() => getComputedStyle(document.getElementById('lockScreen')).opacity === '1'),
    'the overlay faded in');
  await p.js(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));
}

// Detail inside the panel and in a strip of the same size beside it (both
// under the mask, over the same text). The panel's own content is hidden, so
// only what shows through it is measured.
async function panelAndBeside(p) {
  await p.js(() => {
    const style = document.createElement('style');
    style.id = 'hidePanelContent';
    style.textContent = '.lock-panel > *{visibility:hidden}';
    document.head.appendChild(style);
  });
  await p.js(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));
  const r = await p.js(() => {
    const b = document.querySelector('.lock-panel').getBoundingClientRect();
    return { x: b.left, y: b.top, width: b.width, height: b.height, dpr: window.devicePixelRatio };
  });
  const img = decodePng(Buffer.from(await p.d.cmd('GET', '/screenshot'), 'base64'));
  const s = img.width / (await p.js(() => window.innerWidth));
  // A margin inside the rounded border, which is sharp by design.
  const inset = 24;
  const inside = { x: (r.x + inset) * s, y: (r.y + inset) * s, width: (r.width - 2 * inset) * s,
    height: (r.height - 2 * inset) * s };
  const beside = { ...inside, x: inside.x - (r.width + 40) * s };
  await p.js(() => document.getElementById('hidePanelContent').remove());
  return { inside: detail(img, inside), beside: detail(img, beside) };
}

function assertFrosted({ inside, beside }, where) {
  assert.ok(beside > 4, `${where}: the text beside the panel is sharp (detail ${beside.toFixed(2)})`);
  assert.ok(inside < beside * 0.35,
    `${where}: the text behind the panel is blurred (detail ${inside.toFixed(2)} inside, ${beside.toFixed(2)} beside)`);
}

describe('rendering of the overlay', () => {
  it('the keypad panel frosts the text behind it, while entering a PIN and during a cool-down', async () => {
    const p = ctx.page;
    await p.open();
    await p.d.setViewport(1280, 800);
    await addTextBehind(p);
    await p.d.click('#btnLock');
    await overlayShown(p);
    assertFrosted(await panelAndBeside(p), 'entry');

    await p.press('lock', '12');
    assertFrosted(await panelAndBeside(p), 'digits entered');

    for (let i = 0; i < 3; i++) await p.enterPin('000001');
    assert.equal(await p.className('#lockPadHost > div'), 'keypad is-disabled', 'a cool-down runs');
    assertFrosted(await panelAndBeside(p), 'cool-down');
  });

  it('a lock restored at load shows the frosted panel too', async () => {
    const p = ctx.page;
    await p.open({ seed: { ls_locked: '1' } });
    await p.d.setViewport(1280, 800);
    await addTextBehind(p);
    await overlayShown(p);
    assertFrosted(await panelAndBeside(p), 'restored lock');
    await p.unlockWith(FACTORY_PIN);
  });

  it('the clock ticks every second but writes its texts only when they change', async () => {
    const p = ctx.page;
    await p.open();
    const start = await p.js(() => new Date(2026, 11, 31, 23, 58, 30, 200).getTime());
    await p.fakeClock(start);
    // Notes the period of every interval the page starts.
    await p.js(() => {
      const fake = window.setInterval;
      window.__periods = [];
      window.setInterval = (fn, ms) => { window.__periods.push(ms); return fake(fn, ms); };
    });
    await p.d.click('#btnLock');
    assert.deepEqual(await p.js(() => window.__periods), [1000]);
    assert.equal(await p.text('#lockClock'), '23:58');

    await p.js(() => {
      const clock = document.getElementById('lockClock');
      const date = document.getElementById('lockDate');
      const seen = { clock: 0, date: 0 };
      const count = (records) => {
        for (const r of records) {
          if (clock.contains(r.target)) seen.clock += 1;
          if (date.contains(r.target)) seen.date += 1;
        }
      };
      const observer = new MutationObserver(count);
      for (const el of [clock, date]) observer.observe(el, { childList: true, characterData: true, subtree: true });
      window.__writes = () => {
        count(observer.takeRecords());
        const now = { ...seen };
        seen.clock = 0;
        seen.date = 0;
        return now;
      };
    });
    // WebKitWebDriver times a script with the page's (fake) timeout: small steps.
    const writesAfter = async (ms) => {
      for (let left = ms; left > 0; left -= 10000) await p.tick(Math.min(left, 10000));
      return p.js(() => window.__writes());
    };
    // 29 ticks within the same minute: nothing written.
    assert.deepEqual(await writesAfter(29000), { clock: 0, date: 0 });
    assert.equal(await p.text('#lockClock'), '23:58');
    // The tick after the minute changes writes the time only.
    assert.ok((await writesAfter(1000)).clock > 0, 'the new minute is written');
    assert.equal(await p.text('#lockClock'), '23:59');
    assert.deepEqual(await writesAfter(59000), { clock: 0, date: 0 });
    // Midnight: the time and the date.
    const midnight = await writesAfter(1000);
    assert.ok(midnight.clock > 0 && midnight.date > 0, 'time and date written at midnight');
    assert.equal(await p.text('#lockClock'), '00:00');
    assert.equal(await p.text('#lockDate'), '2027 年 1 月 1 日 星期五');
    assert.equal(await p.js(() => window.__clock.intervals()), 1, 'one clock interval');
  });
});
