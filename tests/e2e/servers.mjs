// Set-up shared by the tests that create and run servers: the program wired to
// the stand-in services, finished creation tasks, free ports, and screenshots
// of a view in both themes at desktop and phone size.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { launchBrowser, saveScreenshot, startKestrelix } from './harness.mjs';
import { startUpstream } from './upstream.mjs';

// One program (official sources only, all pointing at the stand-ins) and one
// browser for a test file. Read `ksx`, `upstream` and `browser` from the result.
export function useKestrelixWithUpstream() {
  const session = {};
  before(async () => {
    session.upstream = await startUpstream();
    session.ksx = await startKestrelix({
      config: { source: 'official', onboarded: true, tosAccepted: true },
      files: { 'endpoints.json': session.upstream.endpoints },
    });
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.ksx?.stop();
    await session.upstream?.close();
  });
  return session;
}

// A port nobody listens on right now, for servers that tests start.
export function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// The task's record once it has ended. The API has no event for that, so
// this asks every 100 ms, and gives up with the last record it saw after
// `limitMs`.
export async function waitForTask(ksx, taskId, limitMs = 120_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const task = await ksx.api(`/api/tasks/${taskId}`);
    if (task.ended) return task;
    if (Date.now() >= deadline) {
      throw new Error(`task ${taskId} had not ended after ${limitMs / 1000} s; last seen: ${JSON.stringify(task)}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

// Creates a vanilla 1.20.4 server through the API and waits for it.
export async function createVanilla(ksx, name, port) {
  const { taskId } = await ksx.api('/api/instances', 'POST', { name, core: 'vanilla', mc: '1.20.4', eula: true, port, xmxMb: 1024 });
  const task = await waitForTask(ksx, taskId);
  assert.equal(task.error ?? '', '', `creating ${name}`);
}

const JAR_PATH = process.env.KSX_FAKE_SERVER_JAR || resolve(dirname(fileURLToPath(import.meta.url)), '../../build/tests/fake-server.jar');
const JAVA = (() => {
  try {
    return execFileSync('sh', ['-c', 'command -v java'], { encoding: 'utf8' }).trim() || '/usr/bin/java';
  } catch {
    return '/usr/bin/java';
  }
})();

// The files of an instance that runs the fake server, for startKestrelix's
// `files`: servers/<name>/ with instance.json, server.properties (the given
// text, or just the port) and the fake server as server.jar.
export function serverFiles(name, { core = 'paper', mc = '1.20.4', javaMajor = 17, port = 25565, properties, extraJvm = [] } = {}) {
  const settings = {
    name, core, mc, build: '', javaMajor, javaPath: JAVA, xmxMb: 1024, xmsMb: 512, launchTarget: 'jar:server.jar',
    extraJvm, consoleEncoding: 'auto', policies: { crashRestart: false, schedules: [] }, createdAt: '2025-03-01T00:00:00Z',
  };
  const files = {
    [`servers/${name}/instance.json`]: JSON.stringify(settings, null, 2),
    [`servers/${name}/server.jar`]: readFileSync(JAR_PATH),
  };
  if (properties !== null) files[`servers/${name}/server.properties`] = properties ?? `server-port=${port}\n`;
  return files;
}

const SIZES = [['desktop', 1280, 800], ['phone', 390, 844]];

// Saves <name>-<theme>-<size>.png for both themes and sizes, and checks that
// nothing sticks out sideways.
export async function screenshotBoth(page, name) {
  const before = page.viewportSize();
  for (const [size, width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => { document.documentElement.dataset.theme = t; }, theme);
      const overflow = await page.evaluate(() => {
        const main = document.getElementById('main');
        return Math.max(document.documentElement.scrollWidth - innerWidth, main.scrollWidth - main.clientWidth);
      });
      assert.ok(overflow <= 0, `${name} overflows by ${overflow}px at ${width}px (${theme})`);
      await saveScreenshot(page, `${name}-${theme}-${size}.png`);
    }
  }
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
  await page.setViewportSize(before);
}
