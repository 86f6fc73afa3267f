// Creating servers from the browser: the wizard for each kind of core, quick
// start's memory rule, the modpack form, and the task page once a task has ended.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openPage } from './harness.mjs';
import { freePort, screenshotBoth, useKestrelixWithUpstream, waitForTask } from './servers.mjs';

const session = useKestrelixWithUpstream();

async function openWizard() {
  const opened = await openPage(session.browser);
  await opened.page.goto(`${session.ksx.launchUrl}#/create`);
  await opened.page.getByRole('button', { name: /全新合成/ }).click();
  await opened.page.locator('.core-card').first().waitFor();
  return opened;
}

const toasts = (page) => page.locator('#toasts .toast').allInnerTexts();
const toastShown = (page, text) => page.locator('#toasts .toast', { hasText: text }).first().waitFor();
const pills = (page) => page.locator('.step-pills li').evaluateAll((items) => items.map((li) => `${li.textContent}:${li.className}`));
const next = (page) => page.locator('.wiz-foot [data-act="next"]');
const creationRequest = (page) => page.waitForRequest((r) => r.url().endsWith('/api/instances') && r.method() === 'POST');

async function chooseCoreAndVersion(page, core, version) {
  await page.locator(`.core-card[data-core="${core}"]`).click();
  await next(page).click();
  await page.locator(`.pick-row[data-id="${version}"]`).click();
  await next(page).click();
}

describe('wizard', () => {
  test('vanilla goes from version straight to settings and deploys with an empty build', async () => {
    const { page, context, problems } = await openWizard();
    assert.deepEqual(await page.locator('.group-title').allInnerTexts(),
      ['原版与轻量', '插件服（Bukkit / Spigot 系）', '模组服（加载器）', '混合服（模组 + 插件）', '群组代理']);
    assert.equal(await page.locator('.core-card[data-core="paper"] .badge', { hasText: '新手推荐' }).count(), 1);
    assert.equal(await next(page).isDisabled(), true);
    await page.locator('.core-card[data-core="vanilla"]').click();
    await screenshotBoth(page, 'wizard-core');
    await next(page).click();

    const rows = page.locator('.pick-row');
    await rows.first().waitFor();
    const versionRows = () => rows.evaluateAll((list) => list.map((r) => [r.dataset.id, r.querySelector('.badge')?.textContent ?? '', r.querySelector('.pick-side').textContent]));
    assert.deepEqual(await versionRows(), [['1.20.4', '最新', '正式版'], ['1.20.1', '', '正式版']]);
    await page.getByText('显示快照版').click();
    await page.locator('.pick-row[data-id="24w14a"]').waitFor();
    assert.deepEqual((await versionRows())[0], ['24w14a', '最新', '快照']);
    await page.getByPlaceholder('搜索版本号，如 1.20.1 / 26.2').fill('1.20.');
    assert.deepEqual(await rows.evaluateAll((r) => r.map((x) => x.dataset.id)), ['1.20.4', '1.20.1']);
    await page.locator('.pick-row[data-id="1.20.4"]').click();
    await screenshotBoth(page, 'wizard-version');
    await next(page).click();

    await page.locator('.form-card').waitFor();
    assert.deepEqual(await pills(page), ['1. 选择核心:done', '2. 选择版本:done', '3. 核心构建:done', '4. 基本设置:current']);
    const name = page.getByLabel('实例名称');
    assert.equal(await name.inputValue(), '我的Vanilla 原版服务器');
    for (const [typed, shown] of [['我的 Paper.服务器', 'Paper'], ['_My Server._', 'My-Server'], ['服务器', 'server-（自动）'], ['Lobby 1', 'Lobby-1']]) {
      await name.fill(typed);
      assert.equal(await page.locator('.location-preview b').innerText(), shown);
    }
    assert.match(await page.locator('.location-preview').innerText(), /^将创建于：.*servers\\Lobby-1（可点「浏览」改到其它盘）$/);
    await screenshotBoth(page, 'wizard-settings');

    await page.getByRole('button', { name: '开始部署' }).click();
    await toastShown(page, '需要勾选同意 Minecraft EULA 才能开服');
    assert.match(page.url(), /#\/create$/, 'nothing sent without the EULA');

    const port = await freePort();
    await page.getByLabel('端口（默认 25565）').fill(String(port));
    await page.locator('.eula-box .switch').check();
    const xmxMb = Number(await page.locator('#wiz-mem').inputValue());
    const [request] = await Promise.all([creationRequest(page), page.getByRole('button', { name: '开始部署' }).click()]);
    assert.deepEqual(request.postDataJSON(), {
      name: 'Lobby 1', core: 'vanilla', mc: '1.20.4', build: '', root: '', xmxMb, port, eula: true,
      onlineMode: false, allowFlight: true, motd: 'Kestrelix 开服 · 一起来玩！', difficulty: 'easy', gamemode: 'survival',
    });
    await page.getByRole('link', { name: '完成，进入控制台' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('paper preselects the recommended build', async () => {
    const { page, context, problems } = await openWizard();
    await chooseCoreAndVersion(page, 'paper', '1.20.4');
    await page.locator('.pick-row').first().waitFor();
    assert.equal(await page.locator('.wiz-lead').innerText(), '为 MC 1.20.4 选择 Paper 构建（默认推荐最新稳定）');
    assert.deepEqual(await page.locator('.pick-row').evaluateAll((r) => r.map((x) => x.dataset.id)), ['499', '497', '496']);
    assert.equal(await page.locator('.pick-row.selected').getAttribute('data-id'), '499');
    assert.equal(await page.locator('.pick-row.selected .badge').innerText(), '推荐');
    await screenshotBoth(page, 'wizard-build');
    await next(page).click();

    await page.getByLabel('实例名称').fill('Paper Lobby');
    await page.getByLabel('端口（默认 25565）').fill(String(await freePort()));
    await page.locator('.eula-box .switch').check();
    const [request] = await Promise.all([creationRequest(page), page.getByRole('button', { name: '开始部署' }).click()]);
    assert.equal(request.postDataJSON().build, '499');
    await page.waitForURL(/#\/task\//);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a proxy has neither port nor game settings, and needs no EULA', async () => {
    const { page, context, problems } = await openWizard();
    await chooseCoreAndVersion(page, 'waterfall', '1.20');
    await page.locator('.pick-row.selected').waitFor();
    assert.equal(await page.locator('.wiz-lead').innerText(), '为 1.20 选择 Waterfall 构建（默认推荐最新稳定）');
    await next(page).click();
    await page.locator('.form-card').waitFor();
    for (const absent of ['端口（默认 25565）', '服务器介绍 MOTD（支持中文与 § 色码）', '游戏难度', '默认游戏模式', '正版验证（online-mode）']) {
      assert.equal(await page.getByLabel(absent).count(), 0, absent);
    }
    assert.equal(await page.locator('.eula-box').innerText(), '代理端不运行 Minecraft 本体，无需 EULA。其监听端口等配置在首次启动后于实例目录的配置文件中修改。');
    assert.equal(await page.locator('.mem-gb').innerText(), '1.0 GB');
    const [request] = await Promise.all([creationRequest(page), page.getByRole('button', { name: '开始部署' }).click()]);
    assert.deepEqual(request.postDataJSON(), {
      name: '我的Waterfall服务器', core: 'waterfall', mc: '1.20', build: '562', root: '', xmxMb: 1024, port: 25565, eula: false,
      onlineMode: false, allowFlight: false, motd: '', difficulty: '', gamemode: '',
    });
    await page.getByRole('link', { name: '完成，进入控制台' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

test('quick start sizes memory from the machine and ignores a second click while busy', async () => {
  const { page, context, problems } = await openPage(session.browser);
  let ramMb;
  await page.route('**/api/app', async (route) => {
    const real = await (await route.fetch()).json();
    return route.fulfill({ json: { ...real, data: { ...real.data, ramMb } } });
  });
  await page.route('**/api/instances', (route) => (route.request().method() === 'GET'
    ? route.fulfill({ json: { data: [], ok: true } })
    : route.fulfill({ json: { error: '测试中不创建', ok: false } })));
  // The version list is held back until the test lets it through.
  let onHeld;
  const versionsHeld = () => new Promise((done) => { onHeld = done; });
  await page.route('**/api/mcversions*', async (route) => {
    await new Promise((release) => onHeld(release));
    return route.fallback();
  });
  await page.goto(session.ksx.launchUrl);
  const quick = page.getByRole('button', { name: '一键开服（Paper 最新正式版）' });

  for (const [machine, memory] of [[3000, 2048], [5000, 2952], [16384, 4096], [0, 4096]]) {
    ramMb = machine;
    await quick.click();
    const held = versionsHeld();
    await page.getByRole('button', { name: '同意并开始' }).click();
    const release = await held;
    await quick.click();
    await toastShown(page, '正在创建，请稍候…');
    assert.equal(await page.locator('.modal').count(), 0, 'no second dialog');
    const [request] = await Promise.all([creationRequest(page), release()]);
    assert.equal(request.postDataJSON().xmxMb, memory, `ramMb ${machine}`);
    await page.locator('.toast.error', { hasText: '测试中不创建' }).last().waitFor();
  }
  assert.equal(page.url(), `${session.ksx.origin}/#/instances`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the modpack form checks its input and shows the server\'s refusal', async () => {
  const { page, context, problems } = await openPage(session.browser);
  await page.goto(`${session.ksx.launchUrl}#/create`);
  await page.getByRole('button', { name: /导入整合包/ }).click();
  await page.locator('.form-card').waitFor();
  assert.equal(await page.getByLabel('实例名称').inputValue(), '我的整合包服务器');
  assert.match(await page.locator('.form-hint').innerText(), /^提示：CurseForge 格式整合包的模组下载需要 API Key（免费申请后在全局设置填写）/);
  const submit = page.getByRole('button', { name: '导入并部署' });
  await submit.click();
  await toastShown(page, '请先选择整合包文件');
  await page.getByLabel('整合包文件').setInputFiles({ name: 'pack.mrpack', mimeType: 'application/zip', buffer: Buffer.from('PK') });
  await submit.click();
  await toastShown(page, '需要勾选同意 Minecraft EULA');
  await page.locator('.eula-box .switch').check();
  const [request] = await Promise.all([page.waitForRequest('**/api/import/modpack'), submit.click()]);
  assert.equal(request.headers()['x-token'], session.ksx.token);
  await page.locator('.toast.error', { hasText: '导入失败' }).waitFor();
  assert.equal(await submit.isEnabled(), true);
  await page.getByRole('button', { name: '返回' }).click();
  await page.getByRole('button', { name: /全新合成/ }).waitFor();
  // The console reports the refusal's HTTP status; nothing else may go wrong.
  assert.deepEqual(problems.filter((p) => !p.startsWith('Failed to load resource')), []);
  await context.close();
});

describe('task page of an ended task', () => {
  const cases = [
    { title: 'a success shows the console link and the toast once', mc: '1.20.4', footer: '完成，进入控制台', toasts: ['服务器创建成功 🎉'] },
    { title: 'a failure shows the error and the way back, without the toast', mc: '1.20.1', footer: '返回重试', toasts: [] },
  ];
  for (const c of cases) {
    test(`${c.title}, and polls no more`, async () => {
      session.upstream.breakVersion('1.20.1');
      const { taskId } = await session.ksx.api('/api/instances', 'POST', { name: `ended ${c.mc}`, core: 'vanilla', mc: c.mc, eula: true, port: await freePort() });
      await waitForTask(session.ksx, taskId);
      const { page, context, problems } = await openPage(session.browser);
      let polls = 0;
      page.on('request', (r) => { if (r.url().includes('/api/tasks/')) polls++; });
      await page.clock.install();
      await page.goto(`${session.ksx.launchUrl}#/task/${taskId}`);
      await page.locator('.task-foot a').waitFor();
      assert.equal(await page.locator('.task-foot a').innerText(), c.footer);
      assert.deepEqual(await toasts(page), c.toasts);
      await page.clock.runFor(5000);
      assert.equal(polls, 1);
      if (c.toasts.length === 0) {
        assert.match(await page.locator('.err-box').innerText(), /^创建失败：\S.*\n\n可返回重试（已下载的文件有缓存，重试很快）。$/);
        assert.equal(await page.locator('.task-steps li.step-error .step-mark').innerText(), 'X');
        await screenshotBoth(page, 'task-failed');
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
