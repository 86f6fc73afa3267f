// The common-settings tab: server.properties by groups, as the catalogue
// describes the keys of the instance's version. Edits stay in the page until
// "保存设置"; game-rule switches act at once through the console instead.
import { api } from '../api.js';
import { esc } from '../format.js';
import { icon } from '../icons.js';
import { renderMotd } from '../motd.js';
import { catalogue, GROUPS, selectEntries } from '../propsel.js';
import { atLeast } from '../version.js';
import { el, errBox, toast } from '../widgets.js';
import { instPath, loadingText } from './page.js';

const PROXY_NOTE = '代理端的监听端口、后端服务器列表等配置位于实例目录内其自带的配置文件（Velocity: velocity.toml；Waterfall: config.yml），首次启动后自动生成，用「打开目录」按钮编辑即可。';
const MOTD_COLOURS = {
  0: '#000000', 1: '#0000AA', 2: '#00AA00', 3: '#00AAAA', 4: '#AA0000', 5: '#AA00AA', 6: '#FFAA00', 7: '#AAAAAA',
  8: '#555555', 9: '#5555FF', a: '#55FF55', b: '#55FFFF', c: '#FF5555', d: '#FF55FF', e: '#FFFF55', f: '#FFFFFF',
};
const MOTD_FORMATS = [['l', '粗体'], ['o', '斜体'], ['n', '下划线'], ['m', '删除线'], ['r', '重置']];

export async function drawCommon(body, page) {
  if (page.inst.kind === 'proxy') {
    body.append(el(`<p class="form-hint proxy-note">${esc(PROXY_NOTE)}</p>`));
    return;
  }
  body.innerHTML = loadingText();
  let props;
  try {
    props = await api(`${instPath(page.name)}/properties`);
  } catch (err) {
    body.replaceChildren(errBox(err.message));
    return;
  }
  if (!body.isConnected) return;
  body.replaceChildren(editor(page, props));
}

function editor(page, props) {
  const { mc } = page.inst;
  const current = new Map(props.pairs.map((p) => [p.key, p.value]));
  const running = props.running === true;
  const entries = selectEntries(catalogue(), mc);
  const groups = GROUPS.map((group) => ({ group, entries: entries.filter((e) => e.group === group) }))
    .filter((g) => g.entries.length);

  const box = el(`<div class="props-editor">
    <div class="props-tools">
      <label class="search-field">${icon('search')}<input class="input" type="search" placeholder="搜索设置项（中文名 / 键名，如 视距 / rcon）" aria-label="搜索设置项"></label>
      <div class="chips">${groups.map((g, i) => `<button type="button" class="chip" data-group="${i}">${esc(g.group)}</button>`).join('')}</div>
    </div>
    ${props.pairs.length ? '' : `<div class="warn-card">${icon('warn')} 服务器还未首次启动，部分配置项将在首次启动后由服务端补全；现在设置的值会被保留。</div>`}
  </div>`);
  const sections = groups.map((g, i) => {
    const section = el(`<section class="prop-group" data-group="${i}">
      <h2 class="prop-group-title">${esc(g.group)} <span class="muted">（${g.entries.length}）</span></h2>
    </section>`);
    for (const entry of g.entries) section.append(row(page, entry, current, running));
    return section;
  });
  box.append(...sections);
  const save = el(`<div class="save-bar">
    ${running ? `<span class="save-note">${icon('warn')} 运行中：属性类修改需重启生效（游戏规则即时生效）</span>` : ''}
    <button type="button" class="btn primary">${icon('save')}保存设置</button>
  </div>`);
  box.append(save);

  const search = box.querySelector('.props-tools input');
  search.addEventListener('input', () => {
    const needle = search.value.trim().toLowerCase();
    for (const section of sections) {
      let shown = 0;
      for (const r of section.querySelectorAll('.prop-row')) {
        r.hidden = Boolean(needle) && !r.dataset.find.includes(needle);
        if (!r.hidden) shown++;
      }
      section.hidden = shown === 0;
    }
  });
  box.querySelector('.chips').addEventListener('click', (e) => {
    const chip = e.target.closest('.chip');
    if (chip) sections[Number(chip.dataset.group)].scrollIntoView({ behavior: 'smooth', block: 'start' });
  });
  // Game rules switch only on a running server: they follow its state.
  page.onStatus = (status) => {
    for (const rule of box.querySelectorAll('[data-rule]')) rule.disabled = status === 'stopped';
  };
  const saveButton = save.querySelector('button');
  saveButton.addEventListener('click', () => saveAll(page, box, current, running, saveButton));
  return box;
}

function row(page, entry, current, running) {
  const value = current.has(entry.key) ? current.get(entry.key) : entry.def;
  const gamerule = entry.mode === 'gamerule';
  const tags = [
    entry.restart ? '<span class="tag">重启生效</span>' : '',
    gamerule ? '<span class="tag rule">游戏规则</span>' : '',
  ].join('');
  let desc = esc(entry.desc);
  if (gamerule && !running) desc += '（服务器启动后可切换）';
  const whitelistNote = entry.key === 'white-list' && atLeast(page.inst.mc, '26.3')
    ? '<div class="prop-note">注意：此版本起白名单默认开启</div>' : '';
  const motd = entry.key === 'motd';
  const node = el(`<div class="prop-row${motd ? ' wide' : ''}">
    <div class="prop-text">
      <div class="prop-label"><b>${esc(entry.label)}</b>${tags}</div>
      <div class="prop-desc">${desc}</div>
      ${whitelistNote}
      <code class="prop-key">${esc(entry.key)}</code>
    </div>
    <div class="prop-control"></div>
  </div>`);
  node.dataset.find = `${entry.label} ${entry.key}`.toLowerCase();
  const slot = node.querySelector('.prop-control');
  if (motd) slot.append(motdEditor(value));
  else slot.append(control(page, entry, value, running));
  return node;
}

function control(page, entry, value, running) {
  const key = esc(entry.key);
  switch (entry.mode) {
    case 'bool':
      return el(`<input type="checkbox" class="switch" data-key="${key}" aria-label="${esc(entry.label)}"${value === 'true' ? ' checked' : ''}>`);
    case 'gamerule': {
      const box = el(`<input type="checkbox" class="switch" data-rule="${esc(entry.gamerule)}" aria-label="${esc(entry.label)}"
        title="游戏规则：服务器运行时通过 /gamerule 即时生效"${value === 'true' ? ' checked' : ''}${running ? '' : ' disabled'}>`);
      box.addEventListener('change', () => setGamerule(page, box));
      return box;
    }
    case 'sel': {
      // The game's own writer escapes colons (minecraft\:normal); the choice means the same value.
      const plain = value.replaceAll('\\:', ':');
      if (entry.opts.includes(plain)) value = plain;
      const names = entry.optNames || entry.opts;
      const options = entry.opts.map((o, i) => `<option value="${esc(o)}"${o === value ? ' selected' : ''}>${esc(names[i] ?? o)}</option>`);
      // A value the choice does not offer (an older spelling) stays as it is.
      if (value && !entry.opts.includes(value)) options.unshift(`<option value="${esc(value)}" selected>${esc(value)}</option>`);
      return el(`<select class="input" data-key="${key}" aria-label="${esc(entry.label)}">${options.join('')}</select>`);
    }
    case 'int':
      return el(`<input class="input prop-num" type="number" data-key="${key}" aria-label="${esc(entry.label)}" value="${esc(value)}">`);
    default:
      return el(`<input class="input prop-str" type="text" data-key="${key}" aria-label="${esc(entry.label)}" value="${esc(value)}" spellcheck="false">`);
  }
}

async function setGamerule(page, box) {
  const rule = box.dataset.rule;
  const value = box.checked ? 'true' : 'false';
  box.disabled = true;
  try {
    await api(`${instPath(page.name)}/command`, 'POST', { cmd: `gamerule ${rule} ${value}` });
    toast(`已设置 gamerule ${rule} ${value}`);
  } catch (err) {
    toast(err.message, { error: true });
    box.checked = !box.checked;
  } finally {
    box.disabled = false;
  }
}

// The MOTD field with a palette of the "§" codes and a preview as the game shows it.
function motdEditor(value) {
  const editor = el(`<div class="motd-editor">
    <div class="motd-palette">
      ${Object.entries(MOTD_COLOURS).map(([code, colour]) => `<button type="button" class="motd-colour" data-code="${code}"
        title="§${code}" aria-label="§${code}" style="background: ${colour}"></button>`).join('')}
      ${MOTD_FORMATS.map(([code, label]) => `<button type="button" class="btn motd-format" data-code="${code}">${label}</button>`).join('')}
    </div>
    <input class="input" type="text" data-key="motd" aria-label="服务器简介" spellcheck="false">
    <div class="motd-preview motd-big"></div>
  </div>`);
  const field = editor.querySelector('input');
  const preview = editor.querySelector('.motd-preview');
  field.value = value;
  const paint = () => renderMotd(preview, field.value);
  field.addEventListener('input', paint);
  editor.querySelector('.motd-palette').addEventListener('click', (e) => {
    const button = e.target.closest('[data-code]');
    if (!button) return;
    const at = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? at;
    const code = `§${button.dataset.code}`;
    field.value = field.value.slice(0, at) + code + field.value.slice(end);
    field.focus();
    field.setSelectionRange(at + code.length, at + code.length);
    paint();
  });
  paint();
  return editor;
}

async function saveAll(page, box, current, running, button) {
  const pairs = [];
  for (const input of box.querySelectorAll('[data-key]')) {
    const key = input.dataset.key;
    if (input.type === 'checkbox') {
      pairs.push({ key, value: input.checked ? 'true' : 'false' });
      continue;
    }
    // A key the file lacks is not added empty.
    if (input.value === '' && !current.has(key)) continue;
    pairs.push({ key, value: input.value });
  }
  button.disabled = true;
  try {
    await api(`${instPath(page.name)}/properties`, 'PUT', { pairs });
    toast(`已保存 server.properties${running ? '（重启后生效）' : ''}`);
    for (const { key, value } of pairs) current.set(key, value);
  } catch (err) {
    toast(err.message, { error: true });
  } finally {
    button.disabled = false;
  }
}
