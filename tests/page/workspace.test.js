'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { usePage, sleep, ENGINE, FACTORY_PIN } = require('./support/harness');
const { decodePng } = require('./support/png');

const ctx = usePage();

describe('workspace page', () => {
  it('texts of the workspace, with the factory PIN in the usage card', async () => {
    const p = ctx.page;
    await p.open();
    const t = await p.js(() => {
      const q = (s) => document.querySelector(s);
      return {
        lang: document.documentElement.lang,
        title: document.title,
        brand: q('.brand').textContent,
        buttons: [...document.querySelectorAll('.actions button')].map((b) => [b.id, b.className, b.type, b.textContent]),
        headings: [...document.querySelectorAll('.card h2')].map((h) => h.textContent),
        todo: [...document.querySelectorAll('.todo li')].map((li) => [li.querySelector('input').checked, li.querySelector('div').textContent]),
        tips: q('.card .tips').innerHTML.split('<br>'),
        pill: q('.status-pill').textContent,
        hidden: [q('#lockScreen').hidden, q('#settingsModal').hidden],
      };
    });
    assert.deepEqual(t, {
      lang: 'zh-CN',
      title: 'Veilora · 半透明遮罩 + 屏上键盘',
      brand: '我的工作台',
      buttons: [['btnSettings', 'btn', 'button', '密码设置'], ['btnLock', 'btn btn--primary', 'button', '锁定屏幕']],
      headings: ['今日聚焦被锁屏保护的内容示例', '随手记可直接编辑，锁屏不动它', '使用说明'],
      todo: [
        [true, '把 11 月的对账表交给财务今天 09:20 已完成'],
        [false, '整理客户回访名单，标注三家待跟进今天 14:00 前'],
        [false, '核对合同条款第 4 条，与法务确认付款节点明天 10:00'],
      ],
      tips: [
        '点击右上角<b>锁定屏幕</b>，页面会被半透明遮罩盖住，鼠标点不到下面的内容，也无法滚动。',
        `解锁只能用遮罩上的<b>数字键盘</b>：<b>出厂密码 <span class="factory-pin">${FACTORY_PIN}</span></b>，共 6 位，建议点右上角「密码设置」改成自己的。`,
        '底部滑条可把遮罩不透明度在 <b>50%–70%</b> 之间调整，50% 最通透（仅防余光），70% 最严密（只剩三成可见）。',
        '记忆规则：遮罩不透明度会被记住，下次锁定沿用；锁定状态也会记住，<b>刷新页面依然是锁定状态</b>。',
        '安全边界：本工具是<b>视觉遮挡 + 操作门槛</b>，不能等同于系统锁屏，无法防御开发者工具、截图与录屏，请勿用于保护机密数据。遗忘密码只能清除本地数据恢复默认值。',
      ],
      pill: '本地运行 · 无需联网 · 密码不上传',
      hidden: [true, true],
    });
  });

  it('loads nothing from elsewhere and defines no global name', async () => {
    const p = ctx.page;
    const from = p.server.requests.length;
    await p.open({ prelude: ['probe'] });
    // What the document asks for while it loads (fonts included) is asked
    // before its load event and its fonts settle; the page starts no timer.
    await p.waitFor(() => !!window.__globalsLoaded);
    const r = await p.js(() => ({
      // The browser's own favicon probe is not the page's doing.
      resources: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.endsWith('/favicon.ico')),
      added: window.__globalsLoaded.filter((n) => !window.__globalsBefore.includes(n) && !n.startsWith('__')),
    }));
    assert.deepEqual(r.resources, []);
    assert.deepEqual(r.added, []);
    const asked = p.server.requests.slice(from).filter((u) => u !== '/favicon.ico');
    assert.deepEqual(asked, ['/blank.html', '/index.html?prelude=probe']);
  });

  it('a window at most 560 px wide takes the narrow layout', async () => {
    const p = ctx.page;
    await p.openFramed(420, 620);
    await p.lock();
    const m = await p.js(() => {
      const cs = (s) => getComputedStyle(document.querySelector(s));
      return {
        width: window.innerWidth,
        page: cs('.page').padding,
        panel: cs('.lock-panel').padding,
        label: cs('.opacity-label').fontSize,
      };
    });
    assert.equal(m.width, 420);
    assert.equal(m.page, '20px 14px 56px');
    assert.equal(m.label, '11px');
    assert.equal(m.panel, '18px 14px 16px');
  });

  // Pictures of the three views for a person to look at, read back to check
  // what only a picture shows: the mask and the dialog's backdrop are drawn
  // over the page at their opacities.
  it('screenshots: the mask and the settings backdrop are drawn over the page at their opacities', { skip: ENGINE !== 'webkit' && 'pictures are taken in WebKitGTK' }, async () => {
    const p = ctx.page;
    const dir = process.env.SCREENSHOT_DIR || path.resolve(__dirname, '../../build/screenshots/page');
    fs.mkdirSync(dir, { recursive: true });
    // A corner of the page's background (--bg), alone or under a layer.
    const background = [0xf2, 0xf4, 0xf7];
    const under = (top, alpha) => background.map((c, i) => Math.round(c * (1 - alpha) + top[i] * alpha));
    const corner = {
      workspace: background,
      locked: under([52, 60, 78], 0.6), // the mask at 60 %
      settings: under([16, 22, 33], 0.45), // the dialog's backdrop
    };
    const painted = (name) => ({
      workspace: () => document.readyState === 'complete' && document.fonts.status === 'loaded',
      locked: () => getComputedStyle(document.getElementById('lockScreen')).opacity === '1',
      settings: () => !document.getElementById('settingsModal').hidden,
    })[name];
    // 760 x 620 as the window's viewport; 420 px wide in a frame, since the
    // test browser's window cannot be made that narrow.
    for (const [w, h, framed] of [[760, 620, false], [420, 760, true]]) {
      // The view is taken again until it shows the change: the page has it
      // before the engine has painted it.
      const shot = async (name) => {
        await p.waitFor(painted(name));
        const file = path.join(dir, `${name}-${w}.png`);
        const deadline = Date.now() + 20000;
        for (;;) {
          if (framed) await p.d.frame(null);
          await p.d.screenshot(file, framed ? '#pageFrame' : undefined);
          if (framed) await p.d.frame('#pageFrame');
          const picture = decodePng(fs.readFileSync(file));
          assert.equal(picture.width, w, `${name}-${w}: width`);
          const at = (4 * picture.width + 4) * 4;
          const got = [...picture.rgba.subarray(at, at + 3)];
          if (got.every((c, i) => Math.abs(c - corner[name][i]) <= 4)) break;
          assert.ok(Date.now() < deadline, `${name}-${w}: corner ${got}, expected ${corner[name]}`);
          await sleep(100);
        }
      };
      if (framed) {
        await p.d.setViewport(w + 60, h); // as tall as the frame: taller ones shift the element picture
        await p.openFramed(w, h, { seed: { ls_opacity: '60' } });
      } else {
        await p.open({ seed: { ls_opacity: '60' } });
        await p.d.setViewport(w, h);
      }
      await shot('workspace');
      await p.d.click('#btnLock');
      await p.press('lock', '12');
      await shot('locked');
      await p.press('lock', 'back', 'back');
      await p.unlockWith(FACTORY_PIN);
      await p.openSettings();
      await p.press('settings', '123');
      await shot('settings');
    }
  });
});
