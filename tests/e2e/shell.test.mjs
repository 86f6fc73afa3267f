// The page frame opened from the launch URL: token handling, header, routing,
// hotbar keys, theme, window controls and the look in both themes.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { inPage, openPage, saveScreenshot, useKestrelixAndBrowser } from './harness.mjs';

const ONE_PIXEL_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const session = useKestrelixAndBrowser();

async function openApp(options, fragment = '') {
  const opened = await openPage(session.browser, options);
  await opened.page.goto(session.ksx.launchUrl + fragment);
  await opened.page.waitForSelector('#main .view');
  return opened;
}

// The view's title, or the error box of a view that has nothing to show
// (a server that does not exist).
const title = (page) => page.textContent('#main .view-title, #main .err-box');
const activeSlot = (page) => page.getAttribute('#hotbar a.active', 'data-view');
const storage = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

// Resolves once the router has handled the change (its listener runs first).
async function goTo(page, hash) {
  await page.evaluate((h) => new Promise((done) => {
    window.addEventListener('hashchange', done, { once: true });
    location.hash = h;
  }), hash);
  return title(page);
}

describe('launch URL', () => {
  test('stores the token, removes it from the address and keeps the fragment', async () => {
    const { page, context } = await openApp({}, '#/tunnels');
    assert.equal(page.url(), `${session.ksx.origin}/#/tunnels`);
    assert.equal(await storage(page, 'ksx_token'), session.ksx.token);
    assert.equal(await title(page), '联机穿透');
    assert.equal(await activeSlot(page), 'tunnels');
    await context.close();
  });

  test('without a fragment lands on the instance list', async () => {
    const { page, context } = await openApp();
    assert.equal(page.url(), `${session.ksx.origin}/#/instances`);
    assert.equal(await title(page), '我的服务器');
    await context.close();
  });

  test('the header shows the version and the machine summary from /api/app', async () => {
    const { page, context } = await openApp();
    const app = await page.evaluate(async () => {
      const res = await fetch('/api/app', { headers: { 'X-Token': localStorage.getItem('ksx_token') } });
      return (await res.json()).data;
    });
    assert.equal(await page.textContent('#app-ver'), app.version);
    assert.equal(await page.textContent('#hud-status'), `内存 ${Math.round(app.ramMb / 1024)} GB · 下载源 自动`);
    await context.close();
  });
});

test('a back end that answers wrongly leaves only the connection-failure message', async () => {
  const { page, context } = await openPage(session.browser);
  await page.route('**/api/app', (route) => route.fulfill({ status: 500, body: 'internal error' }));
  await page.goto(session.ksx.launchUrl);
  const message = page.locator('body > .unreachable');
  await message.waitFor();
  assert.equal(await message.innerText(), '无法连接 Kestrelix 后端：服务异常 (HTTP 500)\n\n请通过程序窗口打开本页面。');
  assert.equal(await message.evaluate((el) => getComputedStyle(el).color), 'rgb(229, 100, 78)');
  assert.equal(await page.locator('#app').count(), 0);
  await context.close();
});

describe('routing', () => {
  test('each fragment shows its view under the right hotbar slot', async () => {
    const { page, context } = await openApp();
    const cases = [
      ['#/create', '合成新服务器', 'create'],
      ['#/task/t7', '正在部署服务器', 'create'],
      ['#/inst/a%2Fb', '实例不存在', 'instances'],
      ['#/inst/%E7%94%9F%E5%AD%98%20%231/players', '实例不存在', 'instances'],
      ['#/tunnels', '联机穿透', 'tunnels'],
      ['#/settings/java', '全局设置', 'settings'],
      ['#/Instances', '我的服务器', 'instances'],
      ['#/nothing-here', '我的服务器', 'instances'],
      ['#create', '我的服务器', 'instances'],
    ];
    for (const [hash, expectedTitle, slot] of cases) {
      await goTo(page, '#/settings');
      assert.equal(await goTo(page, hash), expectedTitle, hash);
      assert.equal(await activeSlot(page), slot, hash);
    }
    await context.close();
  });

  test('an instance address splits into name and tab, the tab defaulting to the console', async () => {
    const { page, context } = await openApp();
    const cases = [
      ['a/b', { name: 'a', tab: 'b' }],
      ['survival', { name: 'survival', tab: 'console' }],
      ['survival/', { name: 'survival', tab: 'console' }],
      ['s/props/extra', { name: 's', tab: 'props/extra' }],
    ];
    for (const [arg, expected] of cases) {
      assert.deepEqual(await inPage(page, '/js/views/instance.js', (m, a) => m.instanceTarget(a), arg), expected, arg);
    }
    await context.close();
  });

  test('navigating away ends the previous view\'s stream and timers', async () => {
    const { page, context } = await openApp();
    const outcome = await inPage(page, '/js/live.js', async (live) => {
      let left = false;
      const late = []; // background work that still ran after the view was left
      live.startPolling(() => left && late.push('poll'), 20);
      live.schedulePlayerRefresh(() => left && late.push('players'), 100);
      const stream = live.openStream('/api/instances/x/console');
      let streamClosed = false;
      const close = stream.close.bind(stream);
      stream.close = () => { streamClosed = true; close(); };

      await new Promise((done) => {
        window.addEventListener('hashchange', done, { once: true });
        location.hash = '#/create';
      });
      left = true;
      // Timers run in the order they are due, and of two due together the
      // older runs first: once a timeout as long as the longest the view
      // set (100 ms), started after them, has run, every one of them would
      // have run too.
      await new Promise((done) => setTimeout(done, 100));
      return { late, streamClosed };
    });
    assert.deepEqual(outcome, { late: [], streamClosed: true });
    await context.close();
  });
});

describe('hotbar keys', () => {
  test('digits 1 to 4 go to the four hotbar views', async () => {
    const { page, context } = await openApp();
    for (const [key, hash, slot] of [['2', '#/create', 'create'], ['3', '#/tunnels', 'tunnels'], ['4', '#/settings', 'settings'], ['1', '#/instances', 'instances']]) {
      await page.keyboard.press(key);
      await page.waitForSelector(`#hotbar a.active[data-view="${slot}"]`);
      assert.equal(await page.evaluate(() => location.hash), hash);
    }
    await context.close();
  });

  test('digits typed into a field or pressed with a modifier stay where they are', async () => {
    const { page, context } = await openApp();
    await page.evaluate(() => document.querySelector('#main .view').insertAdjacentHTML('beforeend', '<input id="probe">'));
    await page.click('#probe');
    await page.keyboard.type('3');
    assert.equal(await page.inputValue('#probe'), '3');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Alt+2');
    await page.keyboard.press('Control+3');
    assert.equal(await page.evaluate(() => location.hash), '#/instances');
    await context.close();
  });

  test('"/" and "t" focus the console command field when the view has one', async () => {
    const { page, context } = await openApp();
    for (const key of ['/', 't', 'T']) {
      await page.evaluate(() => {
        document.getElementById('con-cmd')?.remove();
        document.querySelector('#main .view').insertAdjacentHTML('beforeend', '<input id="con-cmd">');
      });
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'con-cmd', key);
      assert.equal(await page.inputValue('#con-cmd'), '', `${key} is not typed into the field`);
    }
    await context.close();
  });
});

describe('theme', () => {
  const theme = (page) => page.evaluate(() => ({ ...document.documentElement.dataset }));

  test('the button cycles light, dark and auto, and the choice survives a reload', async () => {
    const { page, context } = await openApp({ colorScheme: 'light' });
    assert.deepEqual(await theme(page), { themePref: 'auto', theme: 'light' });
    assert.equal(await page.getAttribute('#theme-btn', 'title'), '主题：跟随系统（点击切换）');
    const steps = [
      ['light', 'light', '主题：浅色（点击切换）'],
      ['dark', 'dark', '主题：深色（点击切换）'],
      ['auto', 'light', '主题：跟随系统（点击切换）'],
      ['light', 'light', '主题：浅色（点击切换）'],
      ['dark', 'dark', '主题：深色（点击切换）'],
    ];
    for (const [pref, applied, buttonTitle] of steps) {
      await page.click('#theme-btn');
      assert.deepEqual(await theme(page), { themePref: pref, theme: applied });
      assert.equal(await page.getAttribute('#theme-btn', 'title'), buttonTitle);
      assert.equal(await storage(page, 'ksx_theme'), pref);
    }
    await page.reload();
    await page.waitForSelector('#main .view');
    assert.deepEqual(await theme(page), { themePref: 'dark', theme: 'dark' });
    await context.close();
  });

  test('while on auto, a change of the system scheme applies at once', async () => {
    const { page, context } = await openApp({ colorScheme: 'dark' });
    assert.equal((await theme(page)).theme, 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await context.close();
  });

  test('a theme in the address applies without being stored', async () => {
    const { page, context } = await openPage(session.browser);
    await page.goto(`${session.ksx.origin}/?theme=light&token=${session.ksx.token}`);
    await page.waitForSelector('#main .view');
    assert.deepEqual(await theme(page), { themePref: 'light', theme: 'light' });
    assert.equal(await storage(page, 'ksx_theme'), null);
    await page.click('#theme-btn');
    assert.equal(await storage(page, 'ksx_theme'), 'dark');
    await context.close();
  });
});

describe('window controls', () => {
  test('stay hidden in a plain browser', async () => {
    const { page, context } = await openApp();
    assert.equal(await page.isVisible('#win-ctrls'), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains('has-host-chrome')), false);
    await context.close();
  });

  test('call the host window bindings when it offers them', async () => {
    const { page, context } = await openPage(session.browser);
    await page.addInitScript(() => {
      window.hostCalls = [];
      let maximised = false;
      window.hostWinMin = async () => { window.hostCalls.push('min'); };
      window.hostWinClose = async () => { window.hostCalls.push('close'); };
      window.hostWinDrag = async () => { window.hostCalls.push('drag'); };
      window.hostWinMaxToggle = async () => { window.hostCalls.push('max'); maximised = !maximised; };
      window.hostWinIsMax = async () => maximised;
    });
    await page.goto(session.ksx.launchUrl);
    await page.waitForSelector('#main .view');
    assert.equal(await page.isVisible('#win-ctrls'), true);
    const calls = () => page.evaluate(() => window.hostCalls.splice(0));

    await page.click('#wc-min');
    await page.click('#wc-close');
    assert.deepEqual(await calls(), ['min', 'close']);

    await page.click('#wc-max');
    await page.waitForSelector('#wc-max.is-max .glyph-restore', { state: 'visible' });
    await page.dblclick('#hud-status');
    await page.waitForSelector('#wc-max:not(.is-max) .glyph-max', { state: 'visible' });
    assert.deepEqual((await calls()).filter((c) => c === 'max'), ['max', 'max']);

    await page.mouse.move(700, 26);
    await page.mouse.down();
    await page.mouse.up();
    await page.click('#theme-btn');
    await page.click('#hud .logo');
    assert.deepEqual(await calls(), ['drag'], 'only the bare header drags the window');
    await context.close();
  });

  test('failing bindings do not break the page', async () => {
    const { page, context, problems } = await openPage(session.browser);
    await page.addInitScript(() => {
      const fail = () => { throw new Error('window gone'); };
      Object.assign(window, { hostWinMin: fail, hostWinClose: fail, hostWinDrag: fail, hostWinMaxToggle: fail });
      window.hostWinIsMax = () => Promise.reject(new Error('window gone'));
    });
    await page.goto(session.ksx.launchUrl);
    await page.waitForSelector('#main .view');
    await page.click('#wc-min');
    await page.click('#wc-max');
    await page.keyboard.press('2');
    await page.waitForSelector('#main .view-create');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

test('a picture in the bg folder becomes the page background behind the veil', async () => {
  const folder = join(session.ksx.dataDir, 'bg');
  await mkdir(folder);
  await writeFile(join(folder, 'my pic.png'), Buffer.from(ONE_PIXEL_PNG, 'base64'));
  try {
    const { page, context } = await openApp();
    await page.waitForSelector('body.has-bg');
    const image = await page.evaluate(() => document.documentElement.style.getPropertyValue('--bg-image'));
    assert.equal(image, 'url("/bg/my%20pic.png")');
    const served = await page.evaluate(async () => (await fetch('/bg/my%20pic.png')).headers.get('content-type'));
    assert.equal(served, 'image/png');
    await context.close();
  } finally {
    await rm(folder, { recursive: true });
  }
});

describe('look', () => {
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    for (const scheme of ['dark', 'light']) {
      test(`the frame at ${width}×${height} in the ${scheme} theme, without console errors`, async () => {
        const { page, context, problems } = await openApp({ viewport: { width, height }, colorScheme: scheme });
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), scheme);
        const hotbar = await page.locator('#hotbar').boundingBox();
        assert.ok(hotbar.x >= 0 && hotbar.x + hotbar.width <= width, 'the hotbar fits the width');
        assert.ok(hotbar.y + hotbar.height <= height, 'the hotbar sits inside the window');
        await page.evaluate(() => document.fonts.ready);
        await saveScreenshot(page, `frame-${scheme}-${width}x${height}.png`);
        assert.deepEqual(problems, []);
        await context.close();
      });
    }
  }
});
