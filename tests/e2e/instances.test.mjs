// The instance list against the real program: the empty state, quick start
// through its task page, cards that start, stop and delete servers, the folder
// menu, and the redraw rule that keeps polling quiet.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { openPage } from './harness.mjs';
import { createVanilla, freePort, screenshotBoth, useKestrelixWithUpstream } from './servers.mjs';

const session = useKestrelixWithUpstream();

async function openList(options) {
  const opened = await openPage(session.browser, options);
  await opened.page.goto(session.ksx.launchUrl);
  await opened.page.waitForSelector('.view-instances');
  return opened;
}

const cardOf = (page, name) => page.locator(`.inst-card[data-name="${name}"]`);
const toasts = (page) => page.locator('#toasts .toast').allInnerTexts();
const toastShown = (page, text) => page.locator('#toasts .toast', { hasText: text }).first().waitFor();

// Counts the list's polls inside the page: a poll is drawn (or skipped) in the
// same turn as its answer is read, so once the count moves the page has settled.
// `pollReadAt` is when the last answer was read, just before the list compares.
function countPolls(page) {
  return page.addInitScript(() => {
    window.polls = 0;
    const read = Response.prototype.json;
    Response.prototype.json = async function json() {
      const data = await read.call(this);
      if (new URL(this.url).pathname === '/api/instances') {
        window.pollReadAt = performance.now();
        window.polls++;
      }
      return data;
    };
  });
}

async function nextPoll(page, advance = async () => {}) {
  const seen = await page.evaluate(() => window.polls);
  await advance();
  await page.waitForFunction((n) => window.polls > n, seen);
}

// A summary as GET /api/instances gives it, for lists the tests make up.
const summary = (name, extra = {}) => ({
  name, core: 'paper', kind: 'game', mc: '1.20.4', javaMajor: 17, xmxMb: 2048, port: 25565,
  status: 'stopped', motd: '', onlineCount: 0, uptimeSec: 0, maxPlayers: 20, ...extra,
});

function serveInstances(page, list) {
  return page.route('**/api/instances', (route) => (route.request().method() === 'GET'
    ? route.fulfill({ json: { data: list(), ok: true } })
    : route.fallback()));
}

describe('from an empty list to a running server', () => {
  test('an empty list shows only the empty state with its two actions', async () => {
    const { page, context, problems } = await openList();
    await page.getByText('这里空空如也').waitFor();
    assert.equal(await page.isVisible('.list-tools'), false);
    assert.equal(await page.locator('.empty-state .cube[data-core="vanilla"]').count(), 1);
    assert.equal(await page.getByRole('link', { name: '自定义合成（按 2）' }).getAttribute('href'), '#/create');
    await screenshotBoth(page, 'list-empty');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('quick start deploys the newest Paper and follows it to the console link', async () => {
    const { page, context, problems } = await openList();
    const jar = session.upstream.holdJar(0.3, 0.7);
    await page.getByRole('button', { name: '一键开服（Paper 最新正式版）' }).click();
    const dialog = page.locator('.modal');
    assert.match(await dialog.innerText(), /Paper 最新正式版/);
    assert.equal(await dialog.getByRole('link', { name: 'Minecraft EULA' }).getAttribute('target'), '_blank');
    const [request] = await Promise.all([
      page.waitForRequest((r) => r.url().endsWith('/api/instances') && r.method() === 'POST'),
      dialog.getByRole('button', { name: '同意并开始' }).click(),
    ]);
    const sent = request.postDataJSON();
    assert.deepEqual({ ...sent, xmxMb: undefined }, {
      name: '我的服务器', core: 'paper', mc: '1.20.4', build: '499', root: '', xmxMb: undefined, port: 25565, eula: true,
      onlineMode: false, allowFlight: true, difficulty: 'easy', gamemode: 'survival', motd: 'Kestrelix 一键开服 · 一起来玩！',
    });
    await page.waitForURL(/#\/task\/t\d+$/);
    await toastShown(page, '正在部署 Paper 1.20.4');

    // The download stops at 30 % and then at 70 %: the bar follows it.
    const bar = page.locator('.progress span');
    const barAt = async (pct) => page.waitForFunction(
      (want) => Math.round(parseFloat(document.querySelector('.progress span')?.style.width)) === want, pct);
    await barAt(30);
    assert.match(await page.locator('.progress-text').innerText(), /^下载 paper-1\.20\.4-499\.jar · 3\d\d\.\d KB \/ 1\.1 MB$/);
    await screenshotBoth(page, 'task-running');
    jar.release();
    await barAt(70);
    assert.ok(await bar.isVisible());
    jar.release();

    const done = page.getByRole('link', { name: '完成，进入控制台' });
    await done.waitFor();
    assert.equal(await done.getAttribute('href'), `#/inst/${encodeURIComponent('我的服务器')}`);
    assert.equal((await toasts(page)).filter((t) => t === '服务器创建成功 🎉').length, 1);
    assert.equal(await page.locator('.task-steps li.step-done').count(), await page.locator('.task-steps li').count());
    await screenshotBoth(page, 'task-done');
    await done.click();
    await page.waitForURL(/#\/inst\//);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('cards', () => {
  test('start and stop from a card, with the state bar following', async () => {
    await createVanilla(session.ksx, 'Survival', await freePort());
    await createVanilla(session.ksx, 'Creative', await freePort());
    const { page, context, problems } = await openList();
    const card = cardOf(page, 'Survival');
    await card.getByRole('button', { name: '启动' }).click();
    await toastShown(page, '「Survival」正在启动');
    await page.locator('.inst-card.is-running[data-name="Survival"]').waitFor({ timeout: 30000 });
    const bar = await card.locator('.state-bar').evaluate((el) => ({ width: el.offsetWidth, card: el.parentElement.clientWidth, colour: getComputedStyle(el).backgroundColor }));
    assert.deepEqual(bar, { width: bar.card, card: bar.card, colour: 'rgb(111, 210, 75)' });
    assert.match(await card.locator('.inst-live').textContent(), /^\s*\d+s\s+0\/20$/);
    assert.equal(await page.locator('.list-summary').innerText(), '共 3 台 · 运行中 1');
    await screenshotBoth(page, 'list-three');

    await card.getByRole('button', { name: '停止' }).click();
    await toastShown(page, '「Survival」正在停止并保存世界');
    await page.locator('.inst-card.is-stopped[data-name="Survival"]').waitFor({ timeout: 30000 });
    assert.equal(await card.locator('.inst-live').count(), 0);
    assert.equal(await card.getByRole('button', { name: '启动' }).count(), 1);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('delete keeps or removes the server folder as the switch says', async () => {
    const { page, context, problems } = await openList();
    for (const [name, withFiles] of [['Creative', false], ['Survival', true]]) {
      const dir = join(session.ksx.dataDir, 'servers', name);
      assert.ok(existsSync(dir));
      await cardOf(page, name).getByRole('button', { name: '删除' }).click();
      const dialog = page.locator('.modal');
      assert.equal(await dialog.locator('.modal-title').innerText(), `删除实例「${name}」？`);
      const files = dialog.getByLabel('同时删除服务器文件夹（含地图存档，不可恢复）');
      assert.equal(await files.isChecked(), true);
      if (!withFiles) await files.uncheck();
      const [request] = await Promise.all([
        page.waitForRequest((r) => r.method() === 'DELETE'),
        dialog.getByRole('button', { name: '删除' }).click(),
      ]);
      assert.equal(new URL(request.url()).search, `?files=${withFiles ? 1 : 0}`);
      await cardOf(page, name).waitFor({ state: 'detached' });
      await toastShown(page, `已删除「${name}」`);
      assert.equal(existsSync(dir), !withFiles);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the folder menu lists the folders each kind of core has', async () => {
    const { page, context, problems } = await openPage(session.browser);
    const cores = { fabric: 'game', paper: 'game', mohist: 'hybrid', vanilla: 'game', waterfall: 'proxy' };
    await serveInstances(page, () => Object.entries(cores).map(([core, kind]) => summary(core, { core, kind })));
    const opened = [];
    await page.route('**/opendir*', (route) => {
      opened.push(new URL(route.request().url()));
      return route.fulfill({ json: { data: 'ok', ok: true } });
    });
    await page.goto(session.ksx.launchUrl);
    const expected = {
      fabric: ['实例目录', '模组 mods', '世界存档', '日志 logs', '崩溃报告'],
      paper: ['实例目录', '插件 plugins', '世界存档', '日志 logs', '崩溃报告'],
      mohist: ['实例目录', '模组 mods', '插件 plugins', '世界存档', '日志 logs', '崩溃报告'],
      vanilla: ['实例目录', '世界存档', '日志 logs', '崩溃报告'],
      waterfall: ['实例目录', '插件 plugins', '日志 logs'],
    };
    for (const [core, entries] of Object.entries(expected)) {
      await cardOf(page, core).getByTitle('打开目录').click();
      assert.deepEqual(await page.locator('.menu button').allInnerTexts(), entries, core);
    }
    assert.equal(await page.locator('.menu').count(), 1, 'one menu at a time');
    await page.locator('.menu button', { hasText: '日志 logs' }).click();
    await page.locator('.menu').waitFor({ state: 'detached' });
    await cardOf(page, 'paper').getByTitle('打开目录').click();
    await page.locator('.menu button', { hasText: '实例目录' }).click();
    assert.deepEqual(opened.map((u) => u.pathname + u.search), ['/api/instances/waterfall/opendir?sub=logs', '/api/instances/paper/opendir']);

    await cardOf(page, 'paper').getByTitle('打开目录').click();
    await page.locator('h1').click();
    assert.equal(await page.locator('.menu').count(), 0, 'a press elsewhere closes the menu');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('polling', () => {
  test('a poll keeps the search field, its focus and caret, and the cards', async () => {
    const { page, context, problems } = await openPage(session.browser);
    await serveInstances(page, () => [summary('Survival'), summary('Skyblock', { status: 'running', uptimeSec: 65 }), summary('Creative')]);
    await countPolls(page);
    await page.goto(session.ksx.launchUrl);
    const search = page.getByPlaceholder('搜索实例名');
    await search.fill('S');
    assert.deepEqual(await page.locator('.inst-name').allTextContents(), ['Survival', 'Skyblock']);
    await search.evaluate((el) => el.setSelectionRange(0, 0));
    await page.locator('.inst-card').first().evaluate((el) => { el.dataset.marked = '1'; });
    await nextPoll(page);
    await nextPoll(page);
    const after = await search.evaluate((el) => ({ focused: document.activeElement === el, caret: el.selectionStart, value: el.value }));
    assert.deepEqual(after, { focused: true, caret: 0, value: 'S' });
    assert.equal(await page.locator('.inst-card[data-marked]').count(), 1);

    await search.fill('zz');
    assert.equal(await page.locator('.no-match').innerText(), '没有匹配「zz」的实例');
    await search.fill('');
    await page.getByLabel('排序').selectOption('running');
    assert.deepEqual(await page.locator('.inst-name').allTextContents(), ['Skyblock', 'Survival', 'Creative']);
    await page.getByLabel('排序').selectOption('name');
    assert.deepEqual(await page.locator('.inst-name').allTextContents(), ['Creative', 'Skyblock', 'Survival']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a running server\'s uptime moves on the card once a minute', async () => {
    const { page, context, problems } = await openPage(session.browser);
    let uptimeSec = 300;
    await serveInstances(page, () => [summary('Survival', { status: 'running', uptimeSec, onlineCount: 2 })]);
    await countPolls(page);
    await page.clock.install();
    await page.goto(session.ksx.launchUrl);
    const live = page.locator('.inst-live');
    await live.waitFor();
    assert.match(await live.textContent(), /^\s*5m\s+2\/20$/);
    assert.equal(await page.locator('.list-summary').innerText(), '共 1 台 · 运行中 1 · 在线 2 人');
    // The seconds change on every poll; the card is drawn anew only when the minute does.
    for (const [seconds, shown, redrawn] of [[330, '5m', false], [359, '5m', false], [360, '6m', true], [419, '6m', false]]) {
      uptimeSec = seconds;
      await live.evaluate((el) => { el.dataset.seen = '1'; });
      await nextPoll(page, () => page.clock.runFor(3000));
      assert.equal(await page.locator('.inst-live[data-seen]').count(), redrawn ? 0 : 1, `at ${seconds}s`);
      assert.match(await live.textContent(), new RegExp(`^\\s*${shown}\\s+2/20$`), `at ${seconds}s`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('figures: with 100 servers, an idle poll touches nothing and one change redraws quickly', async () => {
    const { page, context, problems } = await openPage(session.browser);
    const list = Array.from({ length: 100 }, (_, i) => summary(`server-${String(i).padStart(3, '0')}`, {
      status: i % 3 ? 'stopped' : 'running', uptimeSec: 600 + i, motd: '§aA §lMinecraft§r Server',
    }));
    await serveInstances(page, () => list);
    await countPolls(page);
    await page.goto(session.ksx.launchUrl);
    await page.locator('.inst-card').nth(99).waitFor();
    await page.evaluate(() => {
      window.mutations = 0;
      window.redrawMs = 0;
      new MutationObserver((records) => {
        window.mutations += records.length;
        if (!window.redrawMs) {
          void document.body.offsetHeight; // style and layout belong to the figure too
          window.redrawMs = performance.now() - window.pollReadAt;
        }
      }).observe(document.querySelector('.view-instances'), { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const poll = () => nextPoll(page);
    await poll();
    const idleMutations = await page.evaluate(() => window.mutations);
    assert.equal(idleMutations, 0);

    list[1] = { ...list[1], status: 'starting' };
    await poll();
    assert.equal(await page.locator('.inst-card.is-starting').count(), 1);
    const redrawMs = await page.evaluate(() => window.redrawMs);
    console.log(`figures: idle poll over 100 cards: ${idleMutations} mutations; redraw after one card changed: ${redrawMs.toFixed(2)} ms`);
    assert.ok(redrawMs > 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
