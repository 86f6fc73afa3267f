// The home view: every server instance as a card, refreshed every 3 s. A poll
// that brings nothing new leaves the page untouched, so it neither flickers nor
// takes the focus from the search field.
import { api } from '../api.js';
import { coreCube, coreName } from '../cores.js';
import { toggleFolderMenu } from '../foldermenu.js';
import { esc, fmtBytes, fmtDuration } from '../format.js';
import { icon } from '../icons.js';
import { startPolling } from '../live.js';
import { renderMotd } from '../motd.js';
import { quickStart } from '../quickstart.js';
import { confirmDialog, el, errBox, skeletonCards, toast, viewHead } from '../widgets.js';

const POLL_MS = 3000;
const SORTS = [
  ['created', '排序：最近创建'],
  ['running', '排序：运行中优先'],
  ['name', '排序：名称'],
];

export function render(view) {
  const tools = el(`<div class="list-tools" hidden>
    <label class="search-field">${icon('search')}<input class="input" type="search" placeholder="搜索实例名"></label>
    <select class="input sort-choice" aria-label="排序">
      ${SORTS.map(([value, label]) => `<option value="${value}">${label}</option>`).join('')}
    </select>
    <span class="list-summary"></span>
  </div>`);
  const body = el('<div class="list-body"></div>');
  body.append(skeletonCards());
  view.append(viewHead('SERVER LIST', '我的服务器'), tools, body);

  const list = {
    view,
    tools,
    body,
    search: tools.querySelector('input'),
    sort: tools.querySelector('select'),
    instances: [],
    signature: null,
    cards: new Map(), // name → card element, as last placed
  };
  const refresh = () => load(list);
  list.refresh = refresh;
  list.search.addEventListener('input', () => paint(list, true));
  list.sort.addEventListener('change', () => paint(list, true));
  body.addEventListener('click', (e) => onCardClick(list, e));
  body.addEventListener('dblclick', onCardDoubleClick);
  refresh();
  startPolling(refresh, POLL_MS);
}

async function load(list) {
  try {
    list.instances = await api('/api/instances');
  } catch (err) {
    if (!list.view.isConnected) return;
    list.signature = null; // the next good poll replaces the box
    list.tools.hidden = true;
    list.body.replaceChildren(errBox(err.message));
    return;
  }
  if (!list.view.isConnected) return;
  paint(list);
  if (list.instances.some((i) => i.status !== 'stopped')) loadUsage(list);
}

// What running servers use, filled into their cards after the cards are
// drawn; a failure leaves the figures out.
async function loadUsage(list) {
  let usage;
  try {
    usage = await api('/api/stats');
  } catch {
    return;
  }
  if (!list.view.isConnected) return;
  const byName = new Map(usage.map((u) => [u.name, u]));
  for (const [name, node] of list.cards) {
    const span = node.querySelector('.inst-usage');
    if (!span) continue;
    const u = byName.get(name);
    const text = u ? `CPU ${u.cpuPercent.toFixed(1)}% · ${fmtBytes(u.memBytes)}` : '';
    if (span.textContent !== text) span.textContent = text;
  }
}

// What a card shows that changes while the page is open. Uptime counts in whole
// minutes, so a running server redraws once a minute, not on every poll.
function signatureOf(list) {
  const parts = list.instances.map((i) => (i.status === 'running'
    ? [i.name, i.status, Math.floor(i.uptimeSec / 60), i.onlineCount]
    : [i.name, i.status]));
  return JSON.stringify([parts, list.search.value, list.sort.value]);
}

function paint(list, force = false) {
  const signature = signatureOf(list);
  if (!force && signature === list.signature) return;
  list.signature = signature;

  const all = list.instances;
  if (!all.length) {
    list.tools.hidden = true;
    list.body.replaceChildren(emptyState());
    return;
  }
  list.tools.hidden = false;
  const running = all.filter((i) => i.status === 'running').length;
  const online = all.reduce((sum, i) => sum + (i.onlineCount || 0), 0);
  list.tools.querySelector('.list-summary').textContent =
    `共 ${all.length} 台 · 运行中 ${running}${online ? ` · 在线 ${online} 人` : ''}`;

  const needle = list.search.value.trim().toLowerCase();
  const shown = sorted(all.filter((i) => i.name.toLowerCase().includes(needle)), list.sort.value);
  if (!shown.length) {
    list.body.replaceChildren(el(`<div class="no-match">没有匹配「${esc(needle)}」的实例</div>`));
    return;
  }
  placeCards(list, shown);
}

// Cards are kept by name and drawn anew only when what they show has changed,
// so a change to one server costs one card, not the whole grid.
function placeCards(list, shown) {
  let grid = list.body.querySelector(':scope > .inst-grid');
  if (!grid) {
    grid = el('<div class="inst-grid"></div>');
    list.body.replaceChildren(grid);
    list.cards.clear();
  }
  const kept = new Map();
  shown.forEach((inst, index) => {
    const key = cardKey(inst);
    let node = list.cards.get(inst.name);
    if (node?.dataset.key !== key) {
      node = card(inst);
      node.dataset.key = key;
    }
    kept.set(inst.name, node);
    const here = grid.children[index];
    if (here !== node) grid.insertBefore(node, here || null);
  });
  while (grid.children.length > shown.length) grid.lastElementChild.remove();
  list.cards = kept;
}

// Everything a card shows, with the uptime in whole minutes as in the signature.
function cardKey(inst) {
  return JSON.stringify({ ...inst, uptimeSec: inst.status === 'running' ? Math.floor(inst.uptimeSec / 60) : 0 });
}

function sorted(instances, order) {
  if (order === 'running') {
    // Array sort is stable: the rest keeps the server's order.
    return [...instances].sort((a, b) => (b.status === 'running') - (a.status === 'running'));
  }
  if (order === 'name') {
    const collator = new Intl.Collator();
    return [...instances].sort((a, b) => collator.compare(a.name, b.name));
  }
  return instances;
}

function emptyState() {
  const box = el(`<div class="empty-state">
    <span class="cube empty-cube" data-core="vanilla"></span>
    <h2>这里空空如也</h2>
    <p>一键开一台推荐配置的服务器，或用向导自定义</p>
    <div class="empty-actions">
      <button type="button" class="btn primary big" data-act="quick">${icon('bolt')}一键开服（Paper 最新正式版）</button>
      <a class="btn link big" href="#/create">自定义合成（按 2）</a>
    </div>
  </div>`);
  box.querySelector('[data-act="quick"]').addEventListener('click', quickStart);
  return box;
}

const instPath = (name) => `/api/instances/${encodeURIComponent(name)}`;
const instHash = (name) => `#/inst/${encodeURIComponent(name)}`;

function configLine(inst, proxy) {
  const memory = `${(inst.xmxMb / 1024).toFixed(1)}G`;
  return proxy ? `Java ${inst.javaMajor} · ${memory}` : `Java ${inst.javaMajor} · :${inst.port} · ${memory}`;
}

function card(inst) {
  const proxy = inst.kind === 'proxy';
  const running = inst.status === 'running';
  const stopped = inst.status === 'stopped';
  const live = running
    ? `<div class="inst-live"><span>${icon('clock')} ${fmtDuration(inst.uptimeSec)}</span>${proxy ? ''
      : `<span>${icon('player')} ${inst.onlineCount}/${inst.maxPlayers}</span>`}</div><div class="inst-usage"></div>`
    : '';
  const node = el(`<article class="inst-card is-${esc(inst.status)}" data-name="${esc(inst.name)}">
    <div class="inst-head">${coreCube(inst.core)}<h3 class="inst-name">${esc(inst.name)}</h3><span class="dot ${esc(inst.status)}"></span></div>
    <div class="badges">
      <span class="badge">${esc(coreName(inst.core))}</span>
      <span class="badge">${proxy ? 'v' : 'MC '}${esc(inst.mc)}</span>
      ${proxy ? '<span class="badge proxy">代理端</span>' : ''}
    </div>
    <div class="inst-conf">${esc(configLine(inst, proxy))}</div>
    ${live}
    ${inst.motd ? '<div class="inst-motd motd-preview"></div>' : ''}
    <div class="inst-actions">
      ${stopped
    ? `<button type="button" class="btn primary" data-act="start">${icon('play')}启动</button>`
    : `<button type="button" class="btn" data-act="stop">${icon('stop')}停止</button>`}
      <a class="btn" href="${instHash(inst.name)}">控制台 / 设置</a>
      <button type="button" class="icon-btn" data-act="folder" title="打开目录">${icon('folder')}</button>
      <button type="button" class="btn danger" data-act="delete">删除</button>
    </div>
    <div class="state-bar"></div>
  </article>`);
  if (inst.motd) renderMotd(node.querySelector('.inst-motd'), inst.motd);
  return node;
}

function onCardDoubleClick(e) {
  const node = e.target.closest('.inst-card');
  if (!node || e.target.closest('button, a')) return;
  location.hash = instHash(node.dataset.name);
}

function onCardClick(list, e) {
  const button = e.target.closest('button[data-act]');
  const node = button?.closest('.inst-card');
  if (!node) return;
  const inst = list.instances.find((i) => i.name === node.dataset.name);
  if (!inst) return;
  const actions = { start, stop, delete: remove, folder: () => toggleFolderMenu(button, inst) };
  actions[button.dataset.act]?.(list, inst, button);
}

async function runAction(list, button, call, doneText) {
  button.disabled = true;
  try {
    await call();
    toast(doneText);
  } catch (err) {
    toast(err.message, { error: true });
    button.disabled = false;
  }
  list.refresh();
}

function start(list, inst, button) {
  return runAction(list, button, () => api(`${instPath(inst.name)}/start`, 'POST'), `「${inst.name}」正在启动`);
}

function stop(list, inst, button) {
  return runAction(list, button, () => api(`${instPath(inst.name)}/stop`, 'POST'), `「${inst.name}」正在停止并保存世界`);
}

async function remove(list, inst) {
  const answer = await confirmDialog({
    title: `删除实例「${inst.name}」？`,
    body: '此操作会将实例从列表移除。',
    okLabel: '删除',
    danger: true,
    checks: [{ key: 'files', label: '同时删除服务器文件夹（含地图存档，不可恢复）', checked: true }],
  });
  if (!answer) return;
  try {
    await api(`${instPath(inst.name)}?files=${answer.files ? 1 : 0}`, 'DELETE');
    toast(`已删除「${inst.name}」`);
  } catch (err) {
    toast(err.message, { error: true });
  }
  list.refresh();
}
