// A server's own page against the real program running the fake server: the
// header following the server, the console with its filter, history and
// completion, the settings tabs writing server.properties, and the memory tab
// rewriting the run scripts.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startKestrelix } from './harness.mjs';
import { freePort, screenshotBoth, serverFiles } from './servers.mjs';

const PROPERTIES = (port) => [
  '#Minecraft server properties',
  '#Sat Mar 01 00:00:00 UTC 2025',
  'motd=A Minecraft Server',
  `server-port=${port}`,
  'difficulty=easy',
  'pvp=true',
  '',
  '# kept by hand',
  'view-distance=10',
  'level-type=minecraft\\:normal',
  '',
].join('\n');

const session = {};
before(async () => {
  const ports = await Promise.all([freePort(), freePort(), freePort()]);
  session.ports = ports;
  session.ksx = await startKestrelix({
    config: { source: 'official', onboarded: true, tosAccepted: true },
    files: {
      ...serverFiles('Survival', { core: 'vanilla', mc: '1.20.4', properties: PROPERTIES(ports[0]) }),
      ...serverFiles('Rules', { core: 'paper', mc: '1.21.9', port: ports[1] }),
      ...serverFiles('Modded', { core: 'fabric', mc: '1.20.1', port: ports[2] }),
      ...serverFiles('Lobby', { core: 'waterfall', mc: '1.20' }),
      ...serverFiles('Legacy', { core: 'vanilla', mc: '1.12.2', javaMajor: 8, properties: null }),
    },
  });
  session.browser = await launchBrowser();
});
after(async () => {
  await session.browser?.close();
  await session.ksx?.stop();
});

const serverDir = (name) => join(session.ksx.dataDir, 'servers', name);
const toastShown = (page, text) => page.locator('#toasts .toast', { hasText: text }).first().waitFor();

async function openDetail(hash, options) {
  const opened = await openPage(session.browser, options);
  await opened.page.goto(`${session.ksx.launchUrl.replace('/?', '/?')}`);
  await opened.page.waitForSelector('.view-instances');
  await opened.page.evaluate((h) => { location.hash = h; }, hash);
  await opened.page.waitForSelector('.view-inst');
  return opened;
}

async function status(name) {
  return (await session.ksx.api('/api/instances')).find((i) => i.name === name).status;
}

// Waits for the server to reach `wanted`, asking the program every 100 ms.
async function reach(name, wanted, limitMs = 30_000) {
  const deadline = Date.now() + limitMs;
  while ((await status(name)) !== wanted) {
    if (Date.now() > deadline) throw new Error(`${name} did not become ${wanted}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function ensureRunning(name) {
  if ((await status(name)) === 'stopped') await session.ksx.api(`/api/instances/${name}/start`, 'POST');
  await reach(name, 'running');
}

async function ensureStopped(name) {
  if ((await status(name)) !== 'stopped') await session.ksx.api(`/api/instances/${name}/stop`, 'POST').catch(() => {});
  await reach(name, 'stopped');
}

const tabLabels = (page) => page.locator('.tab-row .tab').allInnerTexts();
const consoleLine = (page, text) => page.locator('.con-box .con-line', { hasText: text });

describe('the page and its tabs', () => {
  test('each kind of server gets the tabs it has; an unknown tab and an unknown server', async () => {
    const { page, context, problems } = await openDetail('#/inst/Survival');
    assert.deepEqual(await tabLabels(page), ['控制台', '常用设置', '全部配置', '内存 / 启动']);
    assert.equal(await page.locator('.tab.active').innerText(), '控制台');
    assert.equal(await page.locator('.inst-page-head .eyebrow').innerText(), 'VANILLA · 1.20.4');
    const badges = await page.locator('.inst-page-head .badge').allInnerTexts();
    assert.deepEqual(badges.slice(1), ['MC 1.20.4', 'Java 17']);
    assert.equal(await page.locator('.inst-page-head h1').innerText(), 'Survival');

    await page.evaluate(() => { location.hash = '#/inst/Modded'; });
    await page.locator('.inst-page-head h1', { hasText: 'Modded' }).waitFor();
    assert.deepEqual(await tabLabels(page), ['控制台', '常用设置', '全部配置', '内存 / 启动']);

    await page.evaluate(() => { location.hash = '#/inst/Lobby'; });
    await page.locator('.inst-page-head h1', { hasText: 'Lobby' }).waitFor();
    assert.deepEqual(await tabLabels(page), ['控制台', '内存 / 启动']);
    assert.deepEqual((await page.locator('.inst-page-head .badge').allInnerTexts()).slice(1), ['v1.20', 'Java 17']);
    await page.evaluate(() => { location.hash = '#/inst/Lobby/common'; });
    await page.locator('.proxy-note').waitFor();
    assert.match(await page.locator('.proxy-note').innerText(), /^代理端的监听端口.*velocity\.toml.*config\.yml/);
    assert.equal(await page.locator('.tab.active').count(), 0);

    await page.evaluate(() => { location.hash = '#/inst/Survival/players'; });
    await page.locator('.inst-page-head h1', { hasText: 'Survival' }).waitFor();
    assert.equal(await page.locator('.tab.active').count(), 0, 'an unknown tab highlights nothing');
    await page.locator('.tab-body .empty-state', { hasText: '这个页面不存在' }).waitFor();
    await page.locator('.tab-body a', { hasText: '打开控制台' }).click();
    await page.waitForURL(/#\/inst\/Survival\/console$/);

    await page.locator('.tab', { hasText: '全部配置' }).click();
    await page.waitForURL(/#\/inst\/Survival\/raw$/);

    await page.evaluate(() => { location.hash = '#/inst/Nobody'; });
    await page.locator('.err-box', { hasText: '实例不存在' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the header follows the server through start and stop, with its CPU and memory', async () => {
    await ensureStopped('Survival');
    const { page, context, problems } = await openDetail('#/inst/Survival');
    const start = page.getByRole('button', { name: '启动' });
    const stop = page.getByRole('button', { name: '停止' });
    await page.locator('.inst-state', { hasText: '已停止' }).waitFor();
    assert.equal(await start.isEnabled(), true);
    assert.equal(await stop.isEnabled(), false);
    assert.equal(await page.locator('.usage').isVisible(), false);

    await start.click();
    await toastShown(page, '正在启动，首次生成世界可能需要一两分钟');
    await page.locator('.inst-state', { hasText: '运行中' }).waitFor({ timeout: 30_000 });
    assert.equal(await page.locator('.inst-page-head .dot').getAttribute('class'), 'dot running');
    assert.equal(await start.isEnabled(), false);
    assert.equal(await stop.isEnabled(), true);
    // Two readings two seconds apart make the first sample; the poll shows it.
    await page.waitForFunction(() => /%$/.test(document.querySelector('.usage-value')?.textContent || ''), null, { timeout: 15_000 });
    const [cpu, memory] = await page.locator('.usage-value').allInnerTexts();
    assert.match(cpu, /^\d+\.\d%$/);
    assert.match(memory, /^\d+\.\d (MB|GB)$/);
    await page.waitForFunction(() => document.querySelectorAll('.usage-line')[1].getAttribute('points')?.split(' ').length >= 2,
      null, { timeout: 15_000 });
    await consoleLine(page, 'Done (').first().waitFor();
    await screenshotBoth(page, 'detail-console');

    await stop.click();
    await toastShown(page, '正在保存世界并停止');
    await page.locator('.inst-state', { hasText: '已停止' }).waitFor({ timeout: 30_000 });
    assert.equal(await start.isEnabled(), true);
    assert.equal(await page.locator('.usage').isVisible(), false);
    await consoleLine(page, '[Kestrelix] 服务器已正常关闭').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('the console', () => {
  test('live lines in their colours, the filter, font size, copy and export', async () => {
    await ensureRunning('Survival');
    const { page, context, problems } = await openDetail('#/inst/Survival', { permissions: ['clipboard-read', 'clipboard-write'] });
    await consoleLine(page, 'Done (').first().waitFor();
    const field = page.locator('#con-cmd');
    for (const cmd of ['say hello there', 'say ERROR boom', 'say WARN careful', 'say Exception in thread']) {
      await field.fill(cmd);
      await field.press('Enter');
      await consoleLine(page, `[Server] ${cmd.slice(4)}`).waitFor();
    }
    assert.equal(await field.inputValue(), '');
    const colour = (text) => consoleLine(page, text).last().evaluate((el) => getComputedStyle(el).color);
    assert.equal(await colour('> say hello there'), 'rgb(143, 221, 114)', 'the echo of a command');
    assert.equal(await colour('[Kestrelix] 启动: java'), 'rgb(143, 221, 114)');
    assert.equal(await colour('[Server] ERROR boom'), 'rgb(255, 133, 116)');
    assert.equal(await colour('[Server] Exception in thread'), 'rgb(255, 133, 116)');
    assert.equal(await colour('[Server] WARN careful'), 'rgb(217, 178, 63)');
    assert.equal(await colour('[Server] hello there'), 'rgb(184, 204, 188)');

    const filter = page.getByPlaceholder('过滤日志（如 ERROR / 玩家名）');
    await filter.fill('error');
    const visible = () => page.locator('.con-line:not([hidden])').allInnerTexts();
    assert.ok((await visible()).every((t) => t.toLowerCase().includes('error')));
    assert.ok((await visible()).length >= 2);
    await field.fill('say ERROR again');
    await field.press('Enter');
    await consoleLine(page, '[Server] ERROR again').waitFor();
    await field.fill('say quiet line');
    await field.press('Enter');
    await consoleLine(page, '[Server] quiet line').waitFor({ state: 'attached' });
    assert.equal(await consoleLine(page, '[Server] quiet line').isVisible(), false);
    await filter.fill('');
    assert.equal(await consoleLine(page, '[Server] quiet line').isVisible(), true);

    const box = page.locator('.con-box');
    const fontSize = () => box.evaluate((el) => getComputedStyle(el).fontSize);
    assert.equal(await fontSize(), '12.5px');
    for (let i = 0; i < 6; i++) await page.getByTitle('缩小字号').click();
    assert.equal(await fontSize(), '9px');
    for (let i = 0; i < 20; i++) await page.getByTitle('放大字号').click();
    assert.equal(await fontSize(), '22px');
    assert.equal(await page.evaluate(() => localStorage.getItem('ksx_con_fs')), '22');
    await page.getByTitle('缩小字号').click();

    const shown = await page.locator('.con-line').allTextContents();
    await page.getByTitle('复制全部').click();
    await toastShown(page, '已复制控制台内容');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shown.join('\n'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTitle('导出为 txt').click()]);
    assert.equal(download.suggestedFilename(), 'Survival-console.txt');
    assert.equal(await readFile(await download.path(), 'utf8'), shown.join('\n'));

    await page.reload();
    await page.locator('.con-box').waitFor();
    assert.equal(await fontSize(), '21px', 'the size is remembered');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('history keeps 50 commands, newest first, and walks with the arrow keys', async () => {
    await ensureRunning('Survival');
    const { page, context, problems } = await openDetail('#/inst/Survival');
    const older = Array.from({ length: 50 }, (_, i) => `say old ${i}`);
    await page.evaluate((list) => localStorage.setItem('ksx_hist_Survival', JSON.stringify(list)), older);
    await page.reload();
    const field = page.locator('#con-cmd');
    await field.waitFor();
    const sent = [];
    page.on('request', (r) => r.url().endsWith('/command') && sent.push(r.postDataJSON().cmd));
    for (const cmd of ['say one', 'say two', 'say two', '  say one  ']) {
      await field.fill(cmd);
      await field.press('Enter');
    }
    await consoleLine(page, '> say one').nth(1).waitFor();
    assert.deepEqual(sent, ['say one', 'say two', 'say two', 'say one']);
    const history = await page.evaluate(() => JSON.parse(localStorage.getItem('ksx_hist_Survival')));
    assert.equal(history.length, 50);
    assert.deepEqual(history.slice(0, 4), ['say one', 'say two', 'say one', 'say old 0']);
    assert.equal(history[49], 'say old 46');

    await field.fill('dra');
    const steps = [];
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']) {
      await field.press(key);
      steps.push(await field.inputValue());
    }
    assert.deepEqual(steps, ['say one', 'say two', 'say one', 'say two', 'say one', 'dra', 'dra']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('completion offers commands, whitelist words and the players online', async () => {
    await ensureRunning('Survival');
    for (const who of ['Steve', 'steph', 'Alex']) await session.ksx.api('/api/instances/Survival/command', 'POST', { cmd: `join ${who}` });
    const { page, context, problems } = await openDetail('#/inst/Survival');
    const field = page.locator('#con-cmd');
    const list = page.locator('.con-suggest');
    const options = () => list.locator('.con-suggestion').allInnerTexts();
    // The header's poll brings who is online.
    await consoleLine(page, 'Alex joined the game').waitFor();
    await field.pressSequentially('wh');
    assert.deepEqual(await options(), ['whitelist']);
    await field.press('Tab');
    assert.equal(await field.inputValue(), 'whitelist ');
    assert.deepEqual(await options(), ['add', 'remove', 'on', 'off', 'list', 'reload']);
    await field.press('ArrowDown');
    assert.equal(await list.locator('.selected').innerText(), 'add');
    await field.press('ArrowUp');
    assert.equal(await list.locator('.selected').innerText(), 'reload', 'the selection goes round');
    await field.press('ArrowDown');
    assert.equal(await list.locator('.selected').innerText(), 'add');
    await field.press('Escape');
    assert.equal(await list.isVisible(), false);
    await field.pressSequentially('a');
    assert.deepEqual(await options(), ['add']);
    await field.press('Tab');
    assert.equal(await field.inputValue(), 'whitelist add ');
    await field.pressSequentially('S');
    await page.waitForFunction(() => document.querySelectorAll('.con-suggestion').length === 2);
    assert.deepEqual(await options(), ['Steve', 'steph']);
    await field.press('ArrowDown');
    await field.press('ArrowDown');
    await field.press('Enter');
    assert.equal(await field.inputValue(), 'whitelist add steph', 'Enter takes the selection instead of sending');

    await field.fill('');
    await field.pressSequentially('op');
    assert.equal(await list.isVisible(), false, 'nothing but what is typed');
    await field.pressSequentially(' a');
    assert.deepEqual(await options(), ['Alex']);
    await list.locator('.con-suggestion', { hasText: 'Alex' }).dispatchEvent('mousedown');
    assert.equal(await field.inputValue(), 'op Alex');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'con-cmd');
    await field.pressSequentially(' ');
    await field.blur();
    await list.waitFor({ state: 'hidden' });
    for (const who of ['Steve', 'steph', 'Alex']) await session.ksx.api('/api/instances/Survival/command', 'POST', { cmd: `leave ${who}` });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a console stream that ends is reopened from its backlog without repeating lines', async () => {
    await ensureRunning('Survival');
    const { page, context, problems } = await openPage(session.browser);
    await page.addInitScript(() => {
      const Native = window.EventSource;
      window.streamOpens = 0;
      window.EventSource = class extends Native {
        constructor(...args) {
          super(...args);
          window.lastStream = this;
          this.addEventListener('open', () => { window.streamOpens++; });
        }
      };
    });
    await page.goto(session.ksx.launchUrl);
    await page.waitForSelector('.view-instances');
    await page.evaluate(() => { location.hash = '#/inst/Survival'; });
    await consoleLine(page, 'Done (').first().waitFor();
    // A page too busy to read lets the program's stream fall behind the
    // server by more than it keeps for a reader: the program ends the stream,
    // and the browser reconnects to the console as it is now.
    await session.ksx.api('/api/instances/Survival/command', 'POST', { cmd: 'burst 1000000' });
    await page.evaluate(() => {
      const until = performance.now() + 3000;
      while (performance.now() < until) { /* busy */ }
    });
    // Working through what was already delivered, then the browser's retry
    // delay, take a while on a busy machine.
    await page.waitForFunction(() => window.streamOpens >= 2, null, { polling: 250, timeout: 90_000 });
    await page.waitForFunction(() => document.querySelector('.con-box .con-chunk:last-child .con-line:last-child')?.textContent === 'burst done',
      null, { polling: 250, timeout: 30_000 });
    const lines = await page.locator('.con-line').allTextContents();
    const burst = lines.filter((t) => /^line \d+$/.test(t));
    assert.ok(burst.length > 2000, `${burst.length} burst lines`);
    assert.equal(new Set(burst).size, burst.length, 'no line twice');
    assert.equal(burst.at(-1), 'line 999999');
    assert.ok(lines.length <= 3000);
    assert.ok(!lines.includes('[Kestrelix] 控制台连接中断，切换页面可重连'), 'the reopened stream replaced the note');
    // Whatever the page showed, an opening starts it afresh: the backlog follows.
    const afresh = await page.evaluate(() => new Promise((done) => {
      window.lastStream.dispatchEvent(new Event('open'));
      window.lastStream.dispatchEvent(new MessageEvent('message', { data: '"backlog line"' }));
      requestAnimationFrame(() => requestAnimationFrame(() => done(Array.from(document.querySelectorAll('.con-line'), (l) => l.textContent))));
    }));
    assert.deepEqual(afresh, ['backlog line']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a stopped program leaves the line that says the connection broke', async () => {
    const port = await freePort();
    const own = await startKestrelix({
      config: { source: 'official', onboarded: true, tosAccepted: true },
      files: serverFiles('Solo', { port }),
    });
    const { page, context, problems } = await openPage(session.browser);
    await page.goto(own.launchUrl);
    await page.evaluate(() => { location.hash = '#/inst/Solo'; });
    await page.locator('.con-box').waitFor();
    await own.api('/api/instances/Solo/start', 'POST');
    await consoleLine(page, '[Kestrelix] 启动: java').waitFor();
    await own.stop();
    await consoleLine(page, '[Kestrelix] 控制台连接中断，切换页面可重连').waitFor({ timeout: 20_000 });
    await page.waitForTimeout(0);
    assert.equal(await consoleLine(page, '控制台连接中断').count(), 1);
    assert.ok(problems.every((p) => /ERR_CONNECTION_REFUSED|Failed to load resource/.test(p)), problems.join('\n'));
    await context.close();
  });
});

describe('settings', () => {
  test('common settings show the file, save what changed and keep comments and order', async () => {
    await ensureStopped('Survival');
    const before = await readFile(join(serverDir('Survival'), 'server.properties'), 'utf8');
    const { page, context, problems } = await openDetail('#/inst/Survival/common');
    await page.locator('.prop-group').first().waitFor();
    const titles = await page.locator('.prop-group-title').allInnerTexts();
    assert.deepEqual(titles, ['基础与玩法 （14）', '世界生成 （8）', '玩家与权限 （7）', '性能 （9）', '网络与远程管理 （13）', '资源包 （5）', '安全与杂项 （2）']);
    assert.equal(await page.locator('.chip').count(), 7);
    const row = (key) => page.locator('.prop-row', { has: page.locator('.prop-key', { hasText: new RegExp(`^${key.replace('.', '\\.')}$`) }) });
    assert.equal(await row('difficulty').locator('select').inputValue(), 'easy');
    assert.equal(await row('pvp').locator('.switch').isChecked(), true);
    assert.equal(await row('view-distance').locator('input').inputValue(), '10');
    assert.equal(await row('max-players').locator('input').inputValue(), '20', 'a missing key shows its default');
    assert.match(await row('view-distance').innerText(), /重启生效/);
    assert.equal(await row('level-type').locator('select').inputValue(), 'minecraft:normal');
    assert.equal(await page.locator('.save-note').count(), 0);

    const search = page.getByPlaceholder('搜索设置项（中文名 / 键名，如 视距 / rcon）');
    await search.fill('rcon');
    assert.deepEqual(await page.locator('.prop-row:visible .prop-key').allInnerTexts(),
      ['enable-rcon', 'rcon.port', 'rcon.password', 'broadcast-rcon-to-ops']);
    assert.equal(await page.locator('.prop-group:visible').count(), 1);
    await search.fill('视距');
    assert.deepEqual(await page.locator('.prop-row:visible .prop-key').allInnerTexts(), ['view-distance']);
    await search.fill('');

    await row('difficulty').locator('select').selectOption('hard');
    await row('view-distance').locator('input').fill('12');
    await row('pvp').locator('.switch').uncheck();
    const motd = row('motd').locator('input');
    await motd.fill('');
    await row('motd').getByTitle('§c', { exact: true }).click();
    await motd.pressSequentially('Red ');
    await row('motd').getByRole('button', { name: '粗体' }).click();
    await motd.pressSequentially('Bold');
    assert.equal(await motd.inputValue(), '§cRed §lBold');
    const spans = await row('motd').locator('.motd-preview span').evaluateAll((all) => all.map((s) => [s.textContent, s.style.color, s.style.fontWeight]));
    assert.deepEqual(spans, [['Red ', 'rgb(255, 85, 85)', ''], ['Bold', 'rgb(255, 85, 85)', 'bold']]);
    await screenshotBoth(page, 'detail-common');

    const [request] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/properties')),
      page.getByRole('button', { name: '保存设置' }).click(),
    ]);
    await toastShown(page, '已保存 server.properties');
    const pairs = request.postDataJSON().pairs;
    assert.ok(pairs.every((p) => typeof p.value === 'string' && (p.value !== '' || before.includes(`${p.key}=`))));
    assert.ok(!pairs.some((p) => p.key === 'level-seed'), 'an empty value for a key the file lacks is left out');
    const after = await readFile(join(serverDir('Survival'), 'server.properties'), 'utf8');
    const lines = after.split('\n');
    assert.deepEqual(lines.slice(0, 11), [
      '#Minecraft server properties', '#Sat Mar 01 00:00:00 UTC 2025', 'motd=\\u00a7cRed \\u00a7lBold',
      `server-port=${session.ports[0]}`, 'difficulty=hard', 'pvp=false', '', '# kept by hand', 'view-distance=12',
      'level-type=minecraft:normal', 'gamemode=survival',
    ]);
    assert.ok(lines.includes('max-players=20'));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a game rule switches at once through the console, only while the server runs', async () => {
    await ensureStopped('Rules');
    const { page, context, problems } = await openDetail('#/inst/Rules/common');
    const pvp = page.locator('.prop-row', { has: page.locator('.prop-key', { hasText: /^pvp$/ }) });
    await pvp.waitFor();
    assert.match(await pvp.innerText(), /游戏规则/);
    assert.match(await pvp.locator('.prop-desc').innerText(), /（服务器启动后可切换）$/);
    assert.equal(await pvp.locator('.switch').isDisabled(), true);
    assert.equal(await page.locator('.prop-key', { hasText: /^spawn-animals$/ }).count(), 0);
    const before = await readFile(join(serverDir('Rules'), 'server.properties'), 'utf8');

    await ensureRunning('Rules');
    await page.reload();
    await pvp.waitFor();
    assert.equal(await pvp.locator('.switch').isEnabled(), true);
    assert.equal(await pvp.locator('.switch').getAttribute('title'), '游戏规则：服务器运行时通过 /gamerule 即时生效');
    await page.locator('.save-note', { hasText: '运行中：属性类修改需重启生效（游戏规则即时生效）' }).waitFor();
    const [request] = await Promise.all([
      page.waitForRequest((r) => r.url().endsWith('/command')),
      pvp.locator('.switch').uncheck(),
    ]);
    assert.deepEqual(request.postDataJSON(), { cmd: 'gamerule pvp false' });
    await toastShown(page, '已设置 gamerule pvp false');

    const [save] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/properties')),
      page.getByRole('button', { name: '保存设置' }).click(),
    ]);
    await toastShown(page, '已保存 server.properties（重启后生效）');
    assert.ok(!save.postDataJSON().pairs.some((p) => p.key === 'pvp'), 'game rules never go into the file');
    assert.notEqual(await readFile(join(serverDir('Rules'), 'server.properties'), 'utf8'), before);
    await ensureStopped('Rules');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a never-started 1.12.2 server: free-text world type and only filled-in keys saved', async () => {
    const { page, context, problems } = await openDetail('#/inst/Legacy/common');
    await page.locator('.warn-card', { hasText: '服务器还未首次启动' }).waitFor();
    const key = (k) => page.locator('.prop-key', { hasText: new RegExp(`^${k}$`) });
    assert.equal(await key('simulation-distance').count(), 0);
    assert.equal(await key('enforce-whitelist').count(), 0, 'since 1.13');
    const levelType = page.locator('.prop-row', { has: key('level-type') });
    assert.equal(await levelType.locator('input[type="text"]').count(), 1);
    const [request] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'PUT'),
      page.getByRole('button', { name: '保存设置' }).click(),
    ]);
    await toastShown(page, '已保存 server.properties');
    const pairs = request.postDataJSON().pairs;
    assert.ok(pairs.length > 30);
    assert.deepEqual(pairs.filter((p) => p.value === ''), []);
    assert.ok(!pairs.some((p) => p.key === 'level-seed' || p.key === 'server-ip'));
    assert.ok(pairs.some((p) => p.key === 'pvp' && p.value === 'true'));

    await page.evaluate(() => { location.hash = '#/inst/Legacy/raw'; });
    await page.locator('.raw-row').first().waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the raw table lists every key in file order and saves them all', async () => {
    await ensureStopped('Modded');
    const path = join(serverDir('Modded'), 'server.properties');
    const { writeFile } = await import('node:fs/promises');
    await writeFile(path, `# modded\nserver-port=${session.ports[2]}\nmy-mod-key=abc\nmotd=Hi\n`);
    const { page, context, problems } = await openDetail('#/inst/Modded/raw');
    await page.locator('.raw-row').first().waitFor();
    assert.equal(await page.locator('.raw-props .form-hint').innerText(), 'server.properties 全部键值（高级）。改完点保存。已知项附中文名。');
    const rows = await page.locator('.raw-row').evaluateAll((all) => all.map((r) => [
      r.querySelector('.raw-key').textContent, r.querySelector('.raw-label').textContent, r.querySelector('input').value]));
    assert.deepEqual(rows, [['server-port', '服务器端口', String(session.ports[2])], ['my-mod-key', '', 'abc'], ['motd', '服务器简介', 'Hi']]);
    await page.getByLabel('my-mod-key').fill('xyz');
    await screenshotBoth(page, 'detail-raw');
    await page.getByRole('button', { name: '保存全部' }).click();
    await toastShown(page, '已保存');
    assert.equal(await readFile(path, 'utf8'), `# modded\nserver-port=${session.ports[2]}\nmy-mod-key=xyz\nmotd=Hi\n`);

    await writeFile(path, '');
    await page.reload();
    await page.getByText('配置文件为空 —— 首次启动服务器后，服务端会自动生成全部配置项。').waitFor();
    await writeFile(path, `server-port=${session.ports[2]}\n`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('memory and start-up', () => {
  test('saving rewrites the run scripts with the memory and the JVM options', async () => {
    const { page, context, problems } = await openDetail('#/inst/Modded/jvm');
    const args = page.getByLabel('自定义 JVM 参数（每行一个或空格分隔；-Xmx/-Xms 由上方内存自动生成，无需在此填写）');
    await args.waitFor();
    assert.equal(await args.inputValue(), '');
    assert.match(await page.locator('.jvm-card').innerText(), /Java 17（便携运行时，独立管理，不影响系统）\n实例目录：.*Modded\n手动启动：双击实例目录中的 run\.bat（与此处配置同步）/);
    const number = page.locator('.mem-num');
    await number.fill('12288');
    await number.press('Enter');
    await page.getByRole('button', { name: "套用 Aikar's Flags（G1GC 优化）" }).click();
    await toastShown(page, "已填入 Aikar's Flags，点保存生效");
    const flags = (await args.inputValue()).split('\n');
    assert.equal(flags.length, 20);
    assert.ok(flags.includes('-XX:G1NewSizePercent=40') && flags.includes('-XX:G1HeapRegionSize=16M'), 'the large-heap variant');
    await number.fill('4096');
    await number.press('Enter');
    await page.getByRole('button', { name: "套用 Aikar's Flags（G1GC 优化）" }).click();
    assert.ok((await args.inputValue()).includes('-XX:G1NewSizePercent=30'));
    await args.fill('-XX:+UseG1GC   -Dfoo=bar\n\n-Dbaz=1');
    await screenshotBoth(page, 'detail-jvm');
    const [request] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'PUT'),
      page.getByRole('button', { name: '保存（重启后生效）' }).click(),
    ]);
    await toastShown(page, '已保存内存与 JVM 参数');
    assert.deepEqual(request.postDataJSON(), { xmxMb: 4096, xmsMb: 0, extraJvm: ['-XX:+UseG1GC', '-Dfoo=bar', '-Dbaz=1'] });
    const script = await readFile(join(serverDir('Modded'), 'run.sh'), 'utf8');
    assert.match(script, /-Xmx4096M/);
    assert.match(script, /'-XX:\+UseG1GC' '-Dfoo=bar' '-Dbaz=1'/);
    assert.match(await readFile(join(serverDir('Modded'), 'run.bat'), 'utf8'), /-Xmx4096M/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('from another device the JVM options are shown but only the memory changes', async () => {
    const { page, context, problems } = await openPage(session.browser, { viewport: { width: 390, height: 844 } });
    // The program tells a page on another device by `local`; this page is on
    // the same machine, so the answer is changed on its way.
    await page.route('**/api/app', async (route) => {
      const real = await route.fetch();
      const body = await real.json();
      body.data.local = false;
      return route.fulfill({ response: real, json: body });
    });
    await page.goto(session.ksx.launchUrl);
    await page.evaluate(() => { location.hash = '#/inst/Modded/jvm'; });
    const args = page.locator('.jvm-args');
    await args.waitFor();
    assert.equal(await args.getAttribute('readonly'), '');
    assert.equal(await args.inputValue(), '-XX:+UseG1GC\n-Dfoo=bar\n-Dbaz=1');
    assert.equal(await page.getByRole('button', { name: "套用 Aikar's Flags（G1GC 优化）" }).count(), 0);
    await page.locator('.lock-note').waitFor();
    const number = page.locator('.mem-num');
    await number.fill('2048');
    await number.press('Enter');
    const [request] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'PUT'),
      page.getByRole('button', { name: '保存（重启后生效）' }).click(),
    ]);
    await toastShown(page, '已保存内存设置');
    assert.deepEqual(request.postDataJSON(), { xmxMb: 2048, xmsMb: 0 });
    const saved = JSON.parse(await readFile(join(serverDir('Modded'), 'instance.json'), 'utf8'));
    assert.deepEqual([saved.xmxMb, saved.extraJvm], [2048, ['-XX:+UseG1GC', '-Dfoo=bar', '-Dbaz=1']]);
    await screenshotBoth(page, 'detail-jvm-remote');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('figures', () => {
  test('figures: a 3000-line backlog and 1000 lines a second in the page', async () => {
    await ensureRunning('Survival');
    await session.ksx.api('/api/instances/Survival/command', 'POST', { cmd: 'burst 3000' });
    const { page, context, problems } = await openPage(session.browser);
    await page.addInitScript(() => {
      const Native = window.EventSource;
      window.EventSource = class extends Native {
        constructor(...args) {
          super(...args);
          this.addEventListener('open', () => { window.streamOpenedAt = performance.now(); });
        }
      };
    });
    await page.goto(session.ksx.launchUrl);
    await page.waitForSelector('.view-instances');
    await page.evaluate(() => {
      window.lastLine = () => document.querySelector('.con-box .con-chunk:last-child .con-line:last-child')?.textContent;
      window.backlogDrawn = new Promise((done) => {
        const seen = new MutationObserver(() => {
          if (lastLine() === 'burst done') {
            requestAnimationFrame(() => done(performance.now()));
            seen.disconnect();
          }
        });
        seen.observe(document.getElementById('main'), { childList: true, subtree: true });
      });
      location.hash = '#/inst/Survival';
    });
    const drawnAt = await page.evaluate(() => window.backlogDrawn);
    const backlogMs = drawnAt - (await page.evaluate(() => window.streamOpenedAt));
    assert.equal(await page.locator('.con-line').count(), 3000);

    await page.evaluate(() => {
      window.frames = [];
      let last = performance.now();
      const tick = (now) => {
        window.frames.push(now - last);
        last = now;
        if (!window.stopFrames) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
        .observe({ type: 'longtask', buffered: false });
    });
    await session.ksx.api('/api/instances/Survival/command', 'POST', { cmd: 'paced 5000 1000' });
    // A cheap look four times a second: searching 3000 lines on every frame
    // would cost the page more than the lines do.
    await page.waitForFunction(() => window.lastLine() === 'paced done', null, { polling: 250, timeout: 30_000 });
    const { frames, longTasks } = await page.evaluate(() => {
      window.stopFrames = true;
      return { frames: window.frames.slice(2), longTasks: window.longTasks };
    });
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(`figures: 3000-line backlog drawn ${backlogMs.toFixed(0)} ms after the stream opened (goal ≤ 150 ms)`);
    console.log(`figures: 1000 lines/s for 5 s: ${frames.length} frames, median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, ` +
      `p99 ${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} ms, longest ${sorted[sorted.length - 1].toFixed(1)} ms between frames; ` +
      `${longTasks.length} tasks over 50 ms; lines kept ${await page.locator('.con-line').count()} (bound 3000)`);
    assert.equal(await page.locator('.con-line').count(), 3000);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
