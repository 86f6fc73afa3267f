// The page of one server, #/inst/<name>/<tab>: a header with its state, what it
// uses and the start, stop and folder buttons, then a row of tabs. Every tab
// change is a navigation, so each tab starts from a fresh page.
import { api } from '../api.js';
import { coreCube, coreName } from '../cores.js';
import { esc } from '../format.js';
import { icon } from '../icons.js';
import { drawCommon } from '../inst/common.js';
import { drawConsole } from '../inst/console.js';
import { drawJvm } from '../inst/jvm.js';
import { drawRaw } from '../inst/raw.js';
import { usageMeter } from '../inst/usage.js';
import { instPath } from '../inst/page.js';
import { startPolling } from '../live.js';
import { el, errBox, toast } from '../widgets.js';

const POLL_MS = 2500;
const STATUS_WORDS = { running: '运行中', starting: '启动中…', stopping: '停止中…', stopped: '已停止' };

// The tabs in their order; `offered` says for which instances the row shows
// them. Players, backups, daily tasks and resources join the row when their
// views exist.
const TABS = [
  { id: 'console', label: '控制台', offered: () => true, draw: drawConsole },
  { id: 'common', label: '常用设置', offered: (inst) => inst.kind !== 'proxy', draw: drawCommon },
  { id: 'raw', label: '全部配置', offered: (inst) => inst.kind !== 'proxy', draw: drawRaw },
  { id: 'jvm', label: '内存 / 启动', offered: () => true, draw: drawJvm },
];

// The argument of #/inst/<name>/<tab>, already URL-decoded, split at its first "/".
export function instanceTarget(arg) {
  const cut = arg.indexOf('/');
  if (cut < 0) return { name: arg, tab: 'console' };
  return { name: arg.slice(0, cut), tab: arg.slice(cut + 1) || 'console' };
}

const tabHash = (name, tab) => `#/inst/${encodeURIComponent(name)}/${tab}`;

export async function render(view, arg) {
  const { name, tab } = instanceTarget(arg);
  let inst;
  try {
    inst = (await api('/api/instances')).find((i) => i.name === name);
  } catch (err) {
    if (view.isConnected) view.append(errBox(err.message));
    return;
  }
  if (!view.isConnected) return;
  if (!inst) {
    view.append(errBox('实例不存在'));
    return;
  }

  // What the tabs share with the header: the instance as last polled, and
  // hooks that run when its status or figures change.
  const page = { view, inst, name, status: inst.status, onStatus: () => {}, onUsage: () => {} };
  page.refreshUsage = () => refreshUsage(page);
  const head = header(page);
  const body = el('<div class="tab-body"></div>');
  view.append(head, tabRow(inst, tab), body);
  showStatus(page);
  refreshUsage(page);
  startPolling(() => refresh(page), POLL_MS);

  const current = TABS.find((t) => t.id === tab);
  if (current) current.draw(body, page);
  else body.append(missingTab(name));
}

// A tab this server does not have (an old link, a typed address): say so and
// lead back to the console rather than show an empty page.
function missingTab(name) {
  return el(`<div class="empty-state">
    <h2>这个页面不存在</h2>
    <p>这台服务器没有这个标签页，可能是链接已过期</p>
    <div class="empty-actions"><a class="btn primary" href="${tabHash(name, 'console')}">${icon('monitor')}打开控制台</a></div>
  </div>`);
}

function header(page) {
  const { inst } = page;
  const proxy = inst.kind === 'proxy';
  const head = el(`<header class="inst-page-head">
    <div class="eyebrow">${esc(String(inst.core).toUpperCase())} · ${esc(inst.mc)}</div>
    <div class="inst-title-row">
      <span class="inst-title-cube">${coreCube(inst.core)}</span>
      <span class="dot"></span>
      <h1 class="view-title">${esc(inst.name)}</h1>
      <span class="inst-state"></span>
    </div>
    <div class="inst-head-row">
      <div class="badges">
        <span class="badge">${esc(coreName(inst.core))}</span>
        <span class="badge">${proxy ? 'v' : 'MC '}${esc(inst.mc)}</span>
        <span class="badge">Java ${esc(inst.javaMajor)}</span>
      </div>
      <div class="inst-head-actions">
        <button type="button" class="btn primary" data-act="start">${icon('play')}启动</button>
        <button type="button" class="btn" data-act="stop">${icon('stop')}停止</button>
        <button type="button" class="btn" data-act="folder">${icon('folder')}打开目录</button>
      </div>
    </div>
  </header>`);
  page.meter = usageMeter();
  head.querySelector('.inst-title-row').append(page.meter.node);
  page.startBtn = head.querySelector('[data-act="start"]');
  page.stopBtn = head.querySelector('[data-act="stop"]');
  page.startBtn.addEventListener('click', () => start(page));
  page.stopBtn.addEventListener('click', () => stop(page));
  head.querySelector('[data-act="folder"]').addEventListener('click', () => openFolder(page));
  page.head = head;
  return head;
}

function tabRow(inst, current) {
  const row = el('<nav class="tab-row" role="tablist"></nav>');
  for (const tab of TABS.filter((t) => t.offered(inst))) {
    const active = tab.id === current;
    row.append(el(`<a class="tab${active ? ' active' : ''}" role="tab" aria-selected="${active}"
      href="${tabHash(inst.name, tab.id)}">${esc(tab.label)}</a>`));
  }
  return row;
}

// The dot, the state word and which buttons work follow the server's status.
function showStatus(page) {
  const { status } = page;
  page.head.querySelector('.dot').className = `dot ${status}`;
  page.head.querySelector('.inst-state').textContent = STATUS_WORDS[status] || status;
  page.startBtn.disabled = status !== 'stopped';
  page.stopBtn.disabled = status === 'stopped';
  page.meter.node.hidden = status === 'stopped';
}

async function refresh(page) {
  try {
    const inst = (await api('/api/instances')).find((i) => i.name === page.name);
    if (!inst || !page.view.isConnected) return;
    const changed = inst.status !== page.status;
    page.status = inst.status;
    page.inst = inst;
    showStatus(page);
    if (changed) page.onStatus(inst.status);
  } catch {
    // The next poll tries again.
  }
  refreshUsage(page);
}

async function refreshUsage(page) {
  try {
    const stats = await api(`${instPath(page.name)}/stats`);
    if (!page.view.isConnected) return;
    page.meter.show(stats);
    page.onUsage(stats);
  } catch {
    // Figures are a nicety: the next poll tries again.
  }
}

async function start(page) {
  page.startBtn.disabled = true;
  try {
    await api(`${instPath(page.name)}/start`, 'POST');
    toast('正在启动，首次生成世界可能需要一两分钟');
    await refresh(page);
  } catch (err) {
    toast(err.message, { error: true });
    page.startBtn.disabled = false;
  }
}

async function stop(page) {
  try {
    await api(`${instPath(page.name)}/stop`, 'POST');
    toast('正在保存世界并停止');
    await refresh(page);
  } catch (err) {
    toast(err.message, { error: true });
  }
}

async function openFolder(page) {
  try {
    await api(`${instPath(page.name)}/opendir`, 'POST');
  } catch (err) {
    toast(err.message, { error: true });
  }
}
