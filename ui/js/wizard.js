// The four-step creation wizard: core, version, build, settings. It replaces the
// creation page in place; its state lives as long as the page.
import { api } from './api.js';
import { coreCube, coreKind, coreName, setCores } from './cores.js';
import { esc } from './format.js';
import { field, isOn, locationPicker, machineInfo, switchRow } from './forms.js';
import { icon } from './icons.js';
import { EULA_URL } from './links.js';
import { memoryControl } from './memory.js';
import { el, errBox, skeletonCards, skeletonRows, toast, viewHead } from './widgets.js';

const STEP_NAMES = ['选择核心', '选择版本', '核心构建', '基本设置'];
const MAX_VERSIONS = 300;
const MAX_BUILDS = 200;
const DEFAULT_PORT = 25565;
const CORE_GROUPS = [
  ['原版与轻量', ['vanilla']],
  ['插件服（Bukkit / Spigot 系）', ['paper', 'purpur', 'leaves', 'folia']],
  ['模组服（加载器）', ['fabric', 'forge', 'neoforge']],
  ['混合服（模组 + 插件）', ['mohist', 'banner']],
  ['群组代理', ['velocity', 'waterfall']],
];
const DIFFICULTIES = [['peaceful', '和平'], ['easy', '简单'], ['normal', '普通'], ['hard', '困难']];
const GAMEMODES = [['survival', '生存'], ['creative', '创造'], ['adventure', '冒险'], ['spectator', '旁观']];

const wizard = { step: 0, core: '', mc: '', build: '', snapshots: false, root: '' };

const isProxy = () => coreKind(wizard.core) === 'proxy';
const STEPS = [coreStep, versionStep, buildStep, settingsStep];

// The snapshot switch outlives a visit to the creation page; the choices do not.
export function resetWizard() {
  Object.assign(wizard, { step: 0, core: '', mc: '', build: '', root: '' });
}

export function showWizard(view, leave) {
  const ctx = { view, leave };
  showStep(ctx, 0);
}

function showStep(ctx, step) {
  wizard.step = step;
  const pills = el(`<ol class="step-pills">${STEP_NAMES.map((name, i) => {
    const state = i === step ? 'current' : i < step ? 'done' : '';
    return `<li class="${state}"${i === step ? ' aria-current="step"' : ''}>${i + 1}. ${name}</li>`;
  }).join('')}</ol>`);
  const body = el('<div class="wiz-body"></div>');
  const foot = el(`<div class="wiz-foot">
    <button type="button" class="btn" data-act="back"></button>
    <button type="button" class="btn primary" data-act="next"></button>
  </div>`);
  ctx.view.replaceChildren(viewHead('CRAFTING', '合成新服务器', '四步配方：核心 → 版本 → 构建 → 设置'), pills, body, foot);
  STEPS[step](ctx, body, foot);
}

// Sets up the footer; answers the forward button, disabled unless `ready`.
function footer(foot, { back, next, ready = false }) {
  const [backButton, nextButton] = foot.querySelectorAll('button');
  backButton.innerHTML = `${icon('arrowLeft')}${esc(back[0])}`;
  backButton.onclick = back[1];
  nextButton.innerHTML = `${esc(next[0])}${next[0] === '下一步' ? icon('arrowRight') : ''}`;
  nextButton.onclick = next[1];
  nextButton.disabled = !ready;
  return nextButton;
}

async function coreStep(ctx, body, foot) {
  const next = footer(foot, { back: ['返回', ctx.leave], next: ['下一步', () => showStep(ctx, 1)], ready: !!wizard.core });
  body.append(skeletonCards(4));
  let cores;
  try {
    cores = await api('/api/cores');
  } catch (err) {
    if (body.isConnected) body.replaceChildren(errBox(err.message));
    return;
  }
  if (!body.isConnected) return;
  setCores(cores);
  const known = new Set(CORE_GROUPS.flatMap(([, ids]) => ids));
  const groups = [
    ...CORE_GROUPS.map(([title, ids]) => [title, cores.filter((c) => ids.includes(c.id))]),
    ['其它', cores.filter((c) => !known.has(c.id))],
  ].filter(([, members]) => members.length);
  body.replaceChildren(...groups.map(([title, members]) => el(`<section class="core-group">
    <h2 class="group-title">${esc(title)}</h2>
    <div class="core-grid">${members.map(coreCard).join('')}</div>
  </section>`)));
  body.addEventListener('click', (e) => {
    const chosen = e.target.closest('.core-card');
    if (!chosen) return;
    if (chosen.dataset.core !== wizard.core) Object.assign(wizard, { core: chosen.dataset.core, mc: '', build: '' });
    for (const c of body.querySelectorAll('.core-card')) c.classList.toggle('selected', c === chosen);
    next.disabled = false;
  });
}

function coreCard(core) {
  return `<button type="button" class="core-card${core.id === wizard.core ? ' selected' : ''}" data-core="${esc(core.id)}">
    <span class="core-card-head">${coreCube(core.id)}<b>${esc(core.name)}</b>
      ${core.tag ? `<span class="badge">${esc(core.tag)}</span>` : ''}
      ${core.id === 'paper' ? '<span class="badge accent">新手推荐</span>' : ''}</span>
    <span class="core-desc">${esc(core.desc)}</span>
  </button>`;
}

function versionStep(ctx, body, foot) {
  const vanilla = wizard.core === 'vanilla';
  const next = footer(foot, {
    back: ['上一步', () => showStep(ctx, 0)],
    next: ['下一步', () => {
      wizard.build = '';
      showStep(ctx, vanilla ? 3 : 2);
    }],
    ready: !!wizard.mc,
  });
  const tools = el(`<div class="wiz-tools">
    <label class="search-field">${icon('search')}<input class="input" type="search" placeholder="搜索版本号，如 1.20.1 / 26.2"></label>
    ${vanilla ? switchRow('snapshots', '显示快照版', '', wizard.snapshots) : ''}
  </div>`);
  const list = el('<div class="pick-list"></div>');
  body.append(tools, list);
  const search = tools.querySelector('input[type="search"]');
  let versions = [];

  const paint = () => {
    const shown = versions.filter((v) => v.id.includes(search.value)).slice(0, MAX_VERSIONS);
    if (!shown.length) {
      list.replaceChildren(el('<p class="muted pick-empty">没有匹配的版本</p>'));
      return;
    }
    list.innerHTML = shown.map((v) => `<button type="button" class="pick-row${v.id === wizard.mc ? ' selected' : ''}" data-id="${esc(v.id)}">
      <span class="pick-id">${esc(v.id)}</span>${v.latest ? '<span class="badge accent">最新</span>' : ''}
      <span class="pick-side">${v.type === 'snapshot' ? '快照' : '正式版'}</span>
    </button>`).join('');
  };
  const load = async () => {
    list.replaceChildren(skeletonRows());
    try {
      versions = await api(`/api/mcversions?core=${encodeURIComponent(wizard.core)}&snapshots=${wizard.snapshots ? 1 : 0}`);
    } catch (err) {
      if (list.isConnected) list.replaceChildren(errBox(`${err.message}\n可在「全局设置」切换下载源后重试。`));
      return;
    }
    if (list.isConnected) paint();
  };

  search.addEventListener('input', paint);
  tools.querySelector('input[data-key="snapshots"]')?.addEventListener('change', (e) => {
    wizard.snapshots = e.target.checked;
    load();
  });
  onPick(list, (id) => {
    wizard.mc = id;
    next.disabled = false;
  });
  load();
}

async function buildStep(ctx, body, foot) {
  const next = footer(foot, { back: ['上一步', () => showStep(ctx, 1)], next: ['下一步', () => showStep(ctx, 3)] });
  const name = coreName(wizard.core);
  body.append(el(`<p class="wiz-lead">为 ${isProxy() ? '' : 'MC '}${esc(wizard.mc)} 选择 ${esc(name)} 构建（默认推荐最新稳定）</p>`));
  const list = el('<div class="pick-list"></div>');
  list.append(skeletonRows());
  body.append(list);
  let builds;
  try {
    builds = await api(`/api/builds?core=${encodeURIComponent(wizard.core)}&mc=${encodeURIComponent(wizard.mc)}`);
  } catch (err) {
    if (list.isConnected) list.replaceChildren(errBox(err.message));
    return;
  }
  if (!list.isConnected) return;
  if (!builds?.length) {
    list.replaceChildren(errBox(`${wizard.mc} 暂无 ${name} 构建，请换个版本或核心`));
    return;
  }
  if (!wizard.build) wizard.build = (builds.find((b) => b.recommended) || builds[0]).id;
  list.innerHTML = builds.slice(0, MAX_BUILDS).map((b) => `<button type="button" class="pick-row${b.id === wizard.build ? ' selected' : ''}" data-id="${esc(b.id)}">
    <span class="pick-id">${esc(b.id)}</span>${b.recommended ? '<span class="badge accent">推荐</span>' : ''}
    <span class="pick-side">${esc(b.label || '')}</span>
  </button>`).join('');
  onPick(list, (id) => {
    wizard.build = id;
  });
  next.disabled = false;
}

// A click on a row of `list` marks it as the one chosen and hands its id to `choose`.
function onPick(list, choose) {
  list.addEventListener('click', (e) => {
    const row = e.target.closest('.pick-row');
    if (!row) return;
    for (const r of list.querySelectorAll('.pick-row')) r.classList.toggle('selected', r === row);
    choose(row.dataset.id);
  });
}

// Only a preview: the back end decides the real folder name, by the same rule.
export function previewDirName(name) {
  const kept = name.replace(/[ .]/g, '-').replace(/[^A-Za-z0-9_-]/g, '').replace(/^[-_]+|[-_]+$/g, '');
  return kept || 'server-（自动）';
}

async function settingsStep(ctx, body, foot) {
  const proxy = isProxy();
  const deploy = footer(foot, {
    back: ['上一步', () => showStep(ctx, wizard.core === 'vanilla' ? 1 : 2)],
    next: ['开始部署', () => submit(form, deploy)],
  });
  const app = await machineInfo();
  if (!body.isConnected) return;
  const largest = Math.max(2048, app.ramMb - 2048);
  const shownRoot = () => wizard.root || app.serversRoot || '程序目录\\servers';
  const name = coreName(wizard.core);

  const form = el(`<form class="form-card" novalidate>
    <div class="form-grid">
      ${field('实例名称', `<input class="input" name="name" maxlength="40" value="${esc(`我的${name}服务器`)}">`)}
      ${proxy ? '' : field('端口（默认 25565）', `<input class="input" name="port" type="number" min="1" max="65535" value="${DEFAULT_PORT}">`)}
    </div>
    <div class="mem-slot"></div>
    <div class="location-slot"></div>
    <p class="location-preview"></p>
    ${proxy ? '' : `
    ${field('服务器介绍 MOTD（支持中文与 § 色码）', '<input class="input" name="motd" value="Kestrelix 开服 · 一起来玩！">')}
    <div class="form-grid">
      ${switchRow('onlineMode', '正版验证（online-mode）', '默认关闭：离线账户可直接进服', false)}
      ${switchRow('allowFlight', '允许飞行（allow-flight）', '默认开启：防止模组移动被误踢', true)}
      ${field('游戏难度', select('difficulty', DIFFICULTIES, 'easy'))}
      ${field('默认游戏模式', select('gamemode', GAMEMODES, 'survival'))}
    </div>
    <p class="form-hint">更多几十项设置（PVP、视距、白名单、命令方块…）可在创建后的「常用设置」中按分组修改。</p>`}
    <div class="eula-box">${proxy
    ? '代理端不运行 Minecraft 本体，无需 EULA。其监听端口等配置在首次启动后于实例目录的配置文件中修改。'
    : switchRow('eula', `我已阅读并同意 <a href="${EULA_URL}" target="_blank" rel="noopener">Minecraft 最终用户许可协议 (EULA)</a>`)}</div>
  </form>`);
  form.addEventListener('submit', (e) => e.preventDefault());
  form.querySelector('.mem-slot').replaceWith(memoryControl({
    sliderId: 'wiz-mem',
    min: 512,
    max: largest,
    value: proxy ? 1024 : Math.min(4096, largest),
    totalMb: app.ramMb,
    availMb: app.availRamMb,
    hint: proxy ? '代理端很省内存，1GB 通常足够' : '模组服建议 4GB 以上；纯净小队游玩 2~4GB 足够',
  }));

  const nameInput = form.elements.name;
  const preview = form.querySelector('.location-preview');
  const paintPreview = () => {
    preview.innerHTML = `将创建于：${esc(shownRoot())}\\<b>${esc(previewDirName(nameInput.value))}</b>` +
      (wizard.root ? '' : '（可点「浏览」改到其它盘）');
  };
  form.querySelector('.location-slot').replaceWith(locationPicker(shownRoot(), (path) => {
    wizard.root = path;
    paintPreview();
  }));
  nameInput.addEventListener('input', paintPreview);
  paintPreview();
  body.append(form);
  deploy.disabled = false;
}

function select(name, options, chosen) {
  return `<select class="input" name="${name}">${options
    .map(([value, label]) => `<option value="${value}"${value === chosen ? ' selected' : ''}>${label}</option>`)
    .join('')}</select>`;
}

function creationRequest(form) {
  const proxy = isProxy();
  const f = form.elements;
  return {
    name: f.name.value.trim(),
    core: wizard.core,
    mc: wizard.mc,
    build: wizard.build || '',
    root: wizard.root || '',
    xmxMb: Number(document.getElementById('wiz-mem').value),
    port: proxy ? DEFAULT_PORT : Number(f.port.value),
    eula: !proxy,
    onlineMode: proxy ? false : isOn(form, 'onlineMode'),
    allowFlight: proxy ? false : isOn(form, 'allowFlight'),
    motd: proxy ? '' : f.motd.value.trim(),
    difficulty: proxy ? '' : f.difficulty.value,
    gamemode: proxy ? '' : f.gamemode.value,
  };
}

async function submit(form, button) {
  if (!isProxy() && !isOn(form, 'eula')) {
    toast('需要勾选同意 Minecraft EULA 才能开服', { error: true });
    return;
  }
  button.disabled = true;
  try {
    const { taskId } = await api('/api/instances', 'POST', creationRequest(form));
    location.hash = `#/task/${encodeURIComponent(taskId)}`;
  } catch (err) {
    toast(err.message, { error: true });
    button.disabled = false;
  }
}
