// The shared pieces the views build on, exercised inside the running page: the
// API client, toasts, dialogs, the memory control, MOTD rendering and formatting.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { inPage, openPage, useKestrelixAndBrowser } from './harness.mjs';

const session = useKestrelixAndBrowser();

async function openApp(options) {
  const opened = await openPage(session.browser, options);
  await opened.page.goto(session.ksx.launchUrl);
  await opened.page.waitForSelector('#main .view');
  return opened;
}

describe('API client', () => {
  test('turns each kind of answer into data or the message to show', async () => {
    const { page, context } = await openApp();
    const answers = {
      '/api/t/data': { status: 200, json: { data: { n: 1 }, ok: true } },
      '/api/t/refused': { status: 400, json: { error: '实例正在运行', ok: false } },
      '/api/t/bare-failure': { status: 200, json: { ok: false } },
      '/api/t/not-json': { status: 502, body: '<html>Bad Gateway</html>' },
    };
    await page.route('**/api/t/**', (route) => route.fulfill(answers[new URL(route.request().url()).pathname]));
    const results = await inPage(page, '/js/api.js', (m, paths) => Promise.all(paths.map(
      (path) => m.api(path).then((data) => ({ data }), (e) => ({ error: e.message, status: e.status })),
    )), [...Object.keys(answers), '/api/no-such-route']);
    assert.deepEqual(results, [
      { data: { n: 1 } },
      { error: '实例正在运行', status: 400 },
      { error: '未知错误', status: 200 },
      { error: '服务异常 (HTTP 502)', status: 502 },
      { error: '服务异常 (HTTP 404)', status: 404 }, // the binary's own plain-text 404
    ]);
    assert.equal(await page.isVisible('#login-mask'), false);
    await context.close();
  });

  test('sends the stored token always and the JSON type only with a body', async () => {
    const { page, context } = await openApp();
    const seen = [];
    await page.route('**/api/t/**', (route) => {
      const req = route.request();
      seen.push([req.method(), req.headers()['x-token'], req.headers()['content-type'], req.postData()]);
      return route.fulfill({ json: { data: 'ok', ok: true } });
    });
    await inPage(page, '/js/api.js', async (m) => {
      await m.api('/api/t/get');
      await m.api('/api/t/put', 'PUT', { name: 'a' });
      await m.api('/api/t/post', 'POST');
    });
    assert.deepEqual(seen, [
      ['GET', session.ksx.token, undefined, null],
      ['PUT', session.ksx.token, 'application/json', '{"name":"a"}'],
      ['POST', session.ksx.token, undefined, null],
    ]);
    await context.close();
  });

  test('a refused token brings up the login mask over the current view', async () => {
    const { page, context } = await openApp();
    await page.evaluate(() => localStorage.setItem('ksx_token', 'stale'));
    const error = await inPage(page, '/js/api.js', (m) => m.api('/api/app').catch((e) => e.message));
    assert.equal(error, '需要登录');
    assert.equal(await page.isVisible('#login-mask'), true);
    assert.equal(await page.isVisible('#main .view'), true);
    await context.close();
  });

  test('event streams carry the token in the query', async () => {
    const { page, context } = await openApp();
    const url = await inPage(page, '/js/api.js', (m) => m.withToken('/api/instances/a%20b/console?from=3'));
    assert.equal(url, `/api/instances/a%20b/console?from=3&token=${session.ksx.token}`);
    await context.close();
  });
});

describe('toast', () => {
  for (const reducedMotion of ['no-preference', 'reduce']) {
    test(`appears, stacks newest last and leaves (motion: ${reducedMotion})`, async () => {
      const { page, context } = await openApp({ reducedMotion });
      await inPage(page, '/js/widgets.js', (m) => {
        m.toast('已保存');
        m.toast('<b>保存失败</b>', { error: true });
      });
      const shown = await page.$$eval('#toasts .toast', (els) => els.map((e) => [e.textContent, e.classList.contains('error')]));
      assert.deepEqual(shown, [['已保存', false], ['<b>保存失败</b>', true]]);
      await page.waitForSelector('#toasts .toast:not(.error)', { state: 'detached' });
      assert.equal(await page.locator('#toasts .toast.error').count(), 1, 'errors stay longer');
      await context.close();
    });
  }

  test('copying to the clipboard confirms with a toast', async () => {
    const { page, context } = await openApp();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.ksx.origin });
    await inPage(page, '/js/widgets.js', (m) => m.copyText('127.0.0.1:25565', '地址已复制'));
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '127.0.0.1:25565');
    assert.equal(await page.textContent('#toasts .toast'), '地址已复制');
    await context.close();
  });
});

describe('confirmation dialog', () => {
  // Opens a dialog from a button so that focus has somewhere to return to.
  async function openDialog(page, options) {
    await page.evaluate(() => document.querySelector('#main .view').insertAdjacentHTML('beforeend', '<button id="opener">删除</button>'));
    await page.focus('#opener');
    await page.evaluate(async (opts) => {
      const m = await import('/js/widgets.js');
      window.answer = m.confirmDialog(opts);
    }, options);
    await page.waitForSelector('#modal-root .modal');
  }
  const answer = (page) => page.evaluate(() => window.answer);

  const deleteOptions = {
    title: '删除实例「生存」？',
    body: '此操作会将实例从列表移除。',
    okLabel: '删除',
    danger: true,
    checks: [{ key: 'files', label: '同时删除服务器文件夹（含地图存档，不可恢复）', checked: true }, { key: 'keep', label: '保留备份' }],
  };

  test('shows title, body and buttons with the focus on OK, and answers the checkboxes', async () => {
    const { page, context } = await openApp();
    await openDialog(page, deleteOptions);
    assert.equal(await page.textContent('.modal-title'), '删除实例「生存」？');
    assert.equal(await page.textContent('.modal-body'), '此操作会将实例从列表移除。');
    assert.deepEqual(await page.$$eval('.modal-actions button', (bs) => bs.map((b) => [b.textContent, b.className])),
      [['取消', 'btn'], ['删除', 'btn danger']]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '删除');
    await page.click('.modal .check:has-text("保留备份")');
    await page.click('.modal-actions .danger');
    assert.deepEqual(await answer(page), { files: true, keep: true });
    assert.equal(await page.locator('#modal-root .modal').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
    await context.close();
  });

  test('without extra content, OK still confirms with an empty answer', async () => {
    const { page, context } = await openApp();
    await openDialog(page, { title: '还原备份？' });
    assert.equal(await page.textContent('.modal-actions .primary'), '确定');
    await page.keyboard.press('Enter');
    assert.deepEqual(await answer(page), {});
    await context.close();
  });

  for (const [how, act] of [
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['取消', (page) => page.click('.modal-actions button:has-text("取消")')],
    ['a press on the dim area', (page) => page.mouse.click(10, 400)],
  ]) {
    test(`${how} cancels and gives the focus back`, async () => {
      const { page, context } = await openApp();
      await openDialog(page, deleteOptions);
      await act(page);
      assert.equal(await answer(page), null);
      assert.equal(await page.locator('#modal-root .modal-mask').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
      await context.close();
    });
  }

  test('a new dialog replaces an open one, which counts as cancelled', async () => {
    const { page, context } = await openApp();
    await openDialog(page, { title: '第一个' });
    const first = page.evaluate(() => window.answer);
    await openDialog(page, { title: '第二个' });
    assert.equal(await first, null);
    assert.deepEqual(await page.$$eval('.modal-title', (ts) => ts.map((t) => t.textContent)), ['第二个']);
    await context.close();
  });
});

describe('memory control', () => {
  async function mount(page, options) {
    await page.evaluate(async (opts) => {
      const { memoryControl } = await import('/js/memory.js');
      document.querySelector('#main .view').append(memoryControl(opts));
    }, options);
  }
  const state = (page) => page.evaluate(() => ({
    slider: document.getElementById('mem').value,
    field: document.querySelector('.mem-num').value,
    gb: document.querySelector('.mem-gb').textContent,
    status: document.querySelector('.mem-status').textContent,
    over: document.querySelector('.mem-alloc').classList.contains('over'),
  }));

  test('a maximum below the minimum pins the value to the minimum', async () => {
    const { page, context } = await openApp();
    await mount(page, { sliderId: 'mem', min: 2048, max: 1000, value: 4096, totalMb: 16384, availMb: 8192 });
    const s = await state(page);
    assert.deepEqual([s.slider, s.field, s.gb], ['2048', '2048', '2.0 GB']);
    assert.deepEqual(await page.$eval('#mem', (r) => [r.min, r.max]), ['2048', '2048']);
    await context.close();
  });

  test('entries are clamped, and the status tells used, allocated and total memory', async () => {
    const { page, context } = await openApp();
    await mount(page, { sliderId: 'mem', min: 1024, max: 32768, value: 4096, totalMb: 16384, availMb: 6144 });
    assert.deepEqual(await state(page), {
      slider: '4096', field: '4096', gb: '4.0 GB', over: false,
      status: '已用 10.0 GB · 本服分配 4.0 GB / 共 16.0 GB',
    });

    const cases = [
      ['8192', '8192', '8.0 GB', true, '超过当前可用 6.0 GB，可能触发频繁 GC 或分配失败'],
      ['999999', '32768', '32.0 GB', true, '超过当前可用'],
      ['0', '1024', '1.0 GB', false, ''],
      ['', '1024', '1.0 GB', false, ''],
    ];
    for (const [typed, committed, gb, over, note] of cases) {
      await page.fill('.mem-num', typed);
      await page.press('.mem-num', 'Tab');
      const s = await state(page);
      assert.deepEqual([s.slider, s.field, s.gb, s.over], [committed, committed, gb, over], `typed ${typed}`);
      assert.ok(note ? s.status.includes(note) : !s.status.includes('超过'), `typed ${typed}: ${s.status}`);
    }
    await context.close();
  });

  test('moving the slider updates the field; large heaps get a GC note; unknown totals show only the share', async () => {
    const { page, context } = await openApp();
    await mount(page, { sliderId: 'mem', min: 1024, max: 65536, value: 1024, totalMb: 131072, availMb: 0 });
    await page.$eval('#mem', (r) => {
      r.value = '20480';
      r.dispatchEvent(new Event('input'));
    });
    const s = await state(page);
    assert.deepEqual([s.field, s.gb, s.over], ['20480', '20.0 GB', false]);
    assert.equal(s.status, '已用 0.0 GB · 本服分配 20.0 GB / 共 128.0 GB 过大的堆可能增加 GC 停顿');

    await page.evaluate(() => document.querySelector('.mem').remove());
    await mount(page, { sliderId: 'mem', min: 1024, max: 4096, value: 2048, hint: '推荐 4 GB' });
    assert.equal((await state(page)).status, '本服分配 2.0 GB');
    assert.equal(await page.textContent('.mem-hint'), '推荐 4 GB');
    await context.close();
  });
});

describe('MOTD renderer', () => {
  // Renders into a fresh container and reports each span's text and computed style.
  async function render(page, text, inPreview = false) {
    return page.evaluate(async ({ text, inPreview }) => {
      const { renderMotd } = await import('/js/motd.js');
      const box = document.createElement('div');
      if (inPreview) box.className = 'motd-preview';
      document.querySelector('#main .view').append(box);
      renderMotd(box, text);
      const spans = [...box.children].map((s) => {
        const cs = getComputedStyle(s);
        return [s.textContent, cs.color, cs.fontWeight === '700' ? 'b' : '', cs.fontStyle === 'italic' ? 'i' : '', cs.textDecorationLine];
      });
      box.remove();
      return spans;
    }, { text, inPreview });
  }

  const GREY = 'rgb(170, 170, 170)';
  const RED = 'rgb(255, 85, 85)';

  test('turns § codes into colours and styles in the dark theme', async () => {
    const { page, context } = await openApp({ colorScheme: 'dark' });
    const cases = [
      ['§cRed§lBold§rPlain', [['Red', RED, '', '', 'none'], ['Bold', RED, 'b', '', 'none'], ['Plain', GREY, '', '', 'none']]],
      ['§zX', [['X', GREY, '', '', 'none']]],
      ['§lB§6gold', [['B', GREY, 'b', '', 'none'], ['gold', 'rgb(255, 170, 0)', '', '', 'none']]],
      ['§o§n§mall§E!', [['all', GREY, '', 'i', 'underline line-through'], ['!', 'rgb(255, 255, 85)', '', '', 'none']]],
      ['A&cB§', [['A&cB§', GREY, '', '', 'none']]],
      ['§a中文🙂', [['中文🙂', 'rgb(85, 255, 85)', '', '', 'none']]],
      ['', [['(预览)', 'rgb(102, 102, 102)', '', '', 'none']]],
      ['§c§l', [['(预览)', 'rgb(102, 102, 102)', '', '', 'none']]],
    ];
    for (const [text, spans] of cases) assert.deepEqual(await render(page, text), spans, text);
    await context.close();
  });

  test('darkens code colours on the light theme, except in the always-dark preview', async () => {
    const { page, context } = await openApp({ colorScheme: 'light' });
    assert.deepEqual(await render(page, '§cRed§rPlain'), [['Red', 'rgb(140, 47, 47)', '', '', 'none'], ['Plain', 'rgb(91, 86, 71)', '', '', 'none']]);
    assert.deepEqual(await render(page, '§cRed§rPlain', true), [['Red', RED, '', '', 'none'], ['Plain', GREY, '', '', 'none']]);
    await context.close();
  });
});

describe('formatting', () => {
  test('version comparison orders by numeric parts', async () => {
    const { page, context } = await openApp();
    const cases = [
      ['26.1', '1.21.4', 1],
      ['1.21.4', '1.21.10', -1],
      ['1.21-pre1', '1.21', 0],
      ['1.21', '1.21.0', 0],
      ['1.20.1', '1.20', 1],
      ['snapshot', '0', 0],
      ['1.9', '1.10', -1],
    ];
    const results = await inPage(page, '/js/version.js', (m, list) => list.map(([a, b]) => [
      m.compareVersions(a, b), m.atLeast(a, b), m.olderThan(a, b),
    ]), cases);
    results.forEach(([cmp, atLeast, olderThan], i) => {
      const [a, b, expected] = cases[i];
      assert.deepEqual([cmp, atLeast, olderThan], [expected, expected >= 0, expected < 0], `${a} vs ${b}`);
    });
    await context.close();
  });

  test('byte sizes, durations and HTML escaping', async () => {
    const { page, context } = await openApp();
    const out = await inPage(page, '/js/format.js', (m) => ({
      bytes: [0, -5, 512, 1023, 1024, 1536, 10 * 1024 * 1024, 3.25 * 1024 ** 3, 2048 * 1024 ** 3].map(m.fmtBytes),
      durations: [0, 45, 59, 60, 300, 3599, 3600, 7980].map(m.fmtDuration),
      escaped: m.esc(`<a href="x">Tom & 'Jerry'</a>`),
    }));
    assert.deepEqual(out.bytes, ['', '', '512 B', '1023 B', '1.0 KB', '1.5 KB', '10.0 MB', '3.3 GB', '2048.0 GB']);
    assert.deepEqual(out.durations, ['0s', '45s', '59s', '1m', '5m', '59m', '1h0m', '2h13m']);
    assert.equal(out.escaped, '&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;');
    await context.close();
  });
});

test('every icon the views ask for is drawn', async () => {
  const { page, context } = await openApp();
  const names = ['map', 'craft', 'compass', 'gear', 'sun', 'moon', 'monitor', 'search', 'clock', 'player', 'play',
    'stop', 'folder', 'bolt', 'package', 'plug', 'globe', 'doc', 'warn', 'arrowLeft', 'arrowRight', 'check', 'x',
    'plus', 'copy', 'download', 'refresh', 'camera', 'restore', 'save', 'coffee', 'phone', 'bell', 'info', 'power',
    'arrowUp', 'lock', 'chevronDown', 'link'];
  const blank = await inPage(page, '/js/icons.js', (m, list) => list.filter((name) => {
    const holder = document.createElement('div');
    holder.innerHTML = m.icon(name);
    return holder.querySelector('svg').childElementCount === 0;
  }), names);
  assert.deepEqual(blank, []);
  await context.close();
});

test('unknown cores still get a name and a kind', async () => {
  const { page, context } = await openApp();
  const out = await inPage(page, '/js/cores.js', (m) => {
    m.setCores([{ id: 'paper', name: 'Paper', kind: 'game' }, { id: 'velocity', name: 'Velocity', kind: 'proxy' }]);
    return [m.coreName('paper'), m.coreName('quilt'), m.coreKind('velocity'), m.coreKind('quilt')];
  });
  assert.deepEqual(out, ['Paper', 'quilt', 'proxy', 'game']);
  await context.close();
});
