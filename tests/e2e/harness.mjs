// Shared set-up of the browser tests: the real binary in a throw-away data
// directory, and Debian's Chromium driven through playwright-core.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const BINARY = process.env.KSX_BINARY || resolve(here, '../../build/kestrelix');
export const ARTIFACTS = join(here, 'artifacts');

const LAUNCH_LINE = /Kestrelix 已启动: (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)/;

export const sha256Hex = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

// Starts the program with -nogui on a free port in a fresh data directory,
// optionally seeded with a config.json and other files (relative path → text
// or bytes), and
// resolves once it prints its URL.
export async function startKestrelix({ config, files = {} } = {}) {
  const dataDir = await mkdtemp(join(tmpdir(), 'ksx-e2e-'));
  if (config) await writeFile(join(dataDir, 'config.json'), JSON.stringify(config, null, 2));
  for (const [name, text] of Object.entries(files)) {
    await mkdir(dirname(join(dataDir, name)), { recursive: true });
    await writeFile(join(dataDir, name), text);
  }
  const child = spawn(BINARY, ['-nogui', '-port', '0'], { cwd: dataDir, stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((done) => child.once('exit', done));

  const [, origin, token] = await new Promise((done, fail) => {
    let log = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const match = LAUNCH_LINE.exec(log);
      if (match) done(match);
    });
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error(`kestrelix exited with ${code} before serving:\n${log}`)));
  });

  return {
    origin,
    token,
    dataDir,
    launchUrl: `${origin}/?token=${token}`,
    // A JSON call from the test itself; answers the envelope's data or throws its error.
    async api(path, method = 'GET', body) {
      const res = await fetch(origin + path, {
        method,
        headers: { 'X-Token': token, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const envelope = await res.json();
      if (!envelope.ok) throw new Error(envelope.error);
      return envelope.data;
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

// Playwright starts Chromium with a fresh temporary profile (--user-data-dir)
// on every launch and removes it on close.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// Application endpoints that the binary may not serve yet. While a route answers
// 404, the page gets a minimal but well-formed envelope instead, so the shell can be
// exercised on its own; once the route exists, its real answer passes through.
const STAND_INS = {
  '/api/app': { version: '0.0.0-dev', ramMb: 16384, availRamMb: 8192, config: { source: 'auto' } },
  '/api/cores': [],
  '/api/bg': { images: [] },
};

async function useStandIns(context) {
  await context.route((url) => Object.hasOwn(STAND_INS, url.pathname), async (route) => {
    const real = await route.fetch();
    if (real.status() !== 404) return route.fulfill({ response: real });
    const path = new URL(route.request().url()).pathname;
    return route.fulfill({ json: { data: STAND_INS[path], ok: true } });
  });
}

// A fresh browser context and page. `problems` collects console errors and
// uncaught exceptions, which a healthy page never has.
// One program and one browser for a test file: started before its tests,
// stopped after them. Read `ksx` and `browser` from the returned object.
export function useKestrelixAndBrowser(options) {
  const session = { ksx: undefined, browser: undefined };
  before(async () => {
    session.ksx = await startKestrelix(options);
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.ksx?.stop();
  });
  return session;
}

// With KSX_E2E_UI_DIR set (a ui/ folder), the page's own files come from that
// folder instead of the binary: interface changes can be tried without a build.
async function useUiFolder(context, folder) {
  const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };
  await context.route((url) => url.origin.startsWith('http://127.0.0.1') && /\.(js|css)$/.test(url.pathname), async (route) => {
    const path = new URL(route.request().url()).pathname;
    const { readFile } = await import('node:fs/promises');
    const body = await readFile(join(folder, path)).catch(() => null);
    if (body === null) return route.fallback();
    return route.fulfill({ body, contentType: `${TYPES[path.slice(path.lastIndexOf('.'))]}; charset=utf-8` });
  });
}

export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark', ...options });
  if (process.env.KSX_E2E_UI_DIR) await useUiFolder(context, process.env.KSX_E2E_UI_DIR);
  await useStandIns(context);
  const page = await context.newPage();
  const problems = [];
  page.on('console', (msg) => msg.type() === 'error' && problems.push(msg.text()));
  page.on('pageerror', (err) => problems.push(err.message));
  return { context, page, problems };
}

// Imports one of the interface's modules inside the page and runs fn(module, arg)
// there: the very module instance the running interface uses.
export function inPage(page, modulePath, fn, arg) {
  return page.evaluate(
    async ({ modulePath, source, arg }) => {
      const mod = await import(modulePath);
      return new Function('mod', 'arg', `return (${source})(mod, arg);`)(mod, arg);
    },
    { modulePath, source: fn.toString(), arg },
  );
}

export async function saveScreenshot(page, name) {
  await mkdir(ARTIFACTS, { recursive: true });
  const path = join(ARTIFACTS, name);
  await page.screenshot({ path, animations: 'disabled' });
  return path;
}
