// A browser on the LAN: no launch token, only the access password.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { inPage, openPage, sha256Hex, useKestrelixAndBrowser } from './harness.mjs';

const PASSWORD = 'correct horse';

const session = useKestrelixAndBrowser({
    config: { source: 'auto', listenLan: true, accessPasswordHash: sha256Hex(PASSWORD) },
  });

async function openWithoutToken() {
  const opened = await openPage(session.browser);
  await opened.page.goto(`${session.ksx.origin}/`);
  await opened.page.waitForSelector('#login-mask input[type=password]:focus');
  return opened;
}


test('a browser without a token sees the login mask, not the connection failure', async () => {
  const { page, context } = await openWithoutToken();
  assert.equal(await page.textContent('#login-mask .modal-title'), 'Kestrelix 远程访问');
  assert.equal(await page.textContent('#login-mask .modal-body'), '请输入访问密码（在主机的全局设置中配置）');
  assert.equal(await page.isVisible('.unreachable'), false);
  assert.equal(await page.isVisible('#hotbar'), true);
  await context.close();
});

test('a wrong password shows the error and keeps the mask; the right one enters', async () => {
  const { page, context } = await openWithoutToken();
  await page.fill('#login-mask input', 'wrong');
  await page.press('#login-mask input', 'Enter');
  await page.waitForSelector('#toasts .toast.error:has-text("密码错误")');
  assert.equal(await page.isVisible('#login-mask'), true);

  await page.fill('#login-mask input', PASSWORD);
  await page.click('#login-mask button');
  await page.waitForSelector('#main .view');
  assert.equal(await page.isVisible('#login-mask'), false);
  assert.notEqual(await page.textContent('#app-ver'), '…');
  assert.equal(await page.title(), 'Kestrelix · MC 一键开服');
  await context.close();
});

test('several refused calls at once bring up a single mask', async () => {
  const { page, context } = await openWithoutToken();
  await page.evaluate(() => document.getElementById('login-mask').remove());
  const errors = await inPage(page, '/js/api.js', async (api) => {
    const calls = ['/api/app', '/api/instances', '/api/tunnels'].map((path) => api.api(path).catch((e) => [e.status, e.message]));
    return Promise.all(calls);
  });
  assert.deepEqual(errors, [[401, '需要登录'], [401, '需要登录'], [401, '需要登录']]);
  assert.equal(await page.locator('#login-mask').count(), 1);
  await context.close();
});
