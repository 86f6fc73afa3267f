// The console tab: the server's output as it comes, a filter, and a command
// field with history and completion.
//
// Lines arriving together are drawn together, once per frame, and the box
// keeps the last 3000 (as many as the program keeps), so a busy server or a
// page left open for a day costs the same as a quiet one.
import { api } from '../api.js';
import { suggest } from '../completion.js';
import { esc } from '../format.js';
import { icon } from '../icons.js';
import { CONSOLE_INPUT_ID } from '../keys.js';
import { openStream, schedulePlayerRefresh } from '../live.js';
import { copyText, el, toast } from '../widgets.js';
import { instPath } from './page.js';

const MAX_LINES = 3000;
const FONT_KEY = 'ksx_con_fs';
const FONT_DEFAULT = 12.5;
const FONT_MIN = 9;
const FONT_MAX = 22;
const HISTORY_KEY = 'ksx_hist_';
const HISTORY_MAX = 50;
const BROKEN_LINE = '[Kestrelix] 控制台连接中断，切换页面可重连';
const PLAYER_MOVE = / joined the game| left the game/;
const PLAYER_REFRESH_MS = 600;
const BLUR_CLOSE_MS = 120;
const ENCODINGS = ['auto', 'utf-8', 'gbk'];

// "echo" for what the program and the user wrote, then errors, then warnings.
export function lineKind(text) {
  if (text.startsWith('>') || text.startsWith('[Kestrelix]')) return 'echo';
  if (/ERROR|SEVERE|FATAL|Exception/.test(text) || text.startsWith('\tat ') || text.startsWith('Caused by')) return 'error';
  if (text.includes('WARN')) return 'warn';
  return '';
}

const hiddenBy = (filter, text) => Boolean(filter) && !text.toLowerCase().includes(filter);

function storedFontSize() {
  const size = Number.parseFloat(localStorage.getItem(FONT_KEY));
  return Number.isFinite(size) && size >= FONT_MIN && size <= FONT_MAX ? size : FONT_DEFAULT;
}

function storedHistory(name) {
  try {
    const list = JSON.parse(localStorage.getItem(HISTORY_KEY + name));
    return Array.isArray(list) ? list.filter((c) => typeof c === 'string').slice(0, HISTORY_MAX) : [];
  } catch {
    return [];
  }
}

export function drawConsole(body, page) {
  const { inst } = page;
  const encoding = ENCODINGS.includes(inst.consoleEncoding) ? inst.consoleEncoding : 'auto';
  const tab = el(`<div class="console-tab">
    <div class="con-tools">
      <label class="search-field con-filter">${icon('search')}<input class="input" type="search" placeholder="过滤日志（如 ERROR / 玩家名）" aria-label="过滤日志"></label>
      <label class="check con-follow"><input type="checkbox" class="switch" checked> 自动滚动</label>
      <label class="con-encoding">编码 <select class="input" aria-label="编码">
        ${ENCODINGS.map((e) => `<option value="${e}"${e === encoding ? ' selected' : ''}>${e}</option>`).join('')}
      </select></label>
      <span class="con-tool-buttons">
        <button type="button" class="icon-btn con-text" data-act="smaller" title="缩小字号">A-</button>
        <button type="button" class="icon-btn con-text" data-act="larger" title="放大字号">A+</button>
        <button type="button" class="icon-btn" data-act="copy" title="复制全部">${icon('copy')}</button>
        <button type="button" class="icon-btn" data-act="export" title="导出为 txt">${icon('download')}</button>
      </span>
    </div>
    <div class="con-box" role="log" aria-live="off"></div>
    <div class="con-input">
      <div class="con-suggest" role="listbox" hidden></div>
      <input id="${CONSOLE_INPUT_ID}" class="input" type="text" autocomplete="off" spellcheck="false"
        placeholder="输入服务器命令（回车发送，Tab 补全，↑↓ 翻历史），如 op 玩家名 / say 大家好" aria-label="服务器命令">
      <button type="button" class="btn primary" data-act="send">发送</button>
    </div>
  </div>`);
  body.append(tab);

  const con = {
    box: tab.querySelector('.con-box'),
    pending: [],
    count: 0, // lines in the box
    frame: 0,
    filter: '',
    follow: true,
    fontSize: storedFontSize(),
  };
  con.box.style.fontSize = `${con.fontSize}px`;
  wireTools(tab, con, page);
  wireCommands(tab, page);
  openConsoleStream(con, page);
}

function wireTools(tab, con, page) {
  const filter = tab.querySelector('.con-filter input');
  filter.addEventListener('input', () => {
    con.filter = filter.value.toLowerCase();
    for (const line of allLines(con)) line.hidden = hiddenBy(con.filter, line.textContent);
  });
  const follow = tab.querySelector('.con-follow input');
  follow.addEventListener('change', () => {
    con.follow = follow.checked;
    if (con.follow) con.box.scrollTop = con.box.scrollHeight;
  });
  tab.querySelector('.con-encoding select').addEventListener('change', async (e) => {
    try {
      await api(`${instPath(page.name)}/settings`, 'PUT', { xmxMb: 0, xmsMb: 0, consoleEncoding: e.target.value });
      toast('编码已切换，对之后的新输出生效');
    } catch (err) {
      toast(err.message, { error: true });
    }
  });
  const setFont = (size) => {
    con.fontSize = size;
    con.box.style.fontSize = `${size}px`;
    localStorage.setItem(FONT_KEY, String(size));
  };
  const allText = () => Array.from(allLines(con), (line) => line.textContent).join('\n');
  const actions = {
    smaller: () => setFont(Math.max(FONT_MIN, con.fontSize - 1)),
    larger: () => setFont(Math.min(FONT_MAX, con.fontSize + 1)),
    copy: () => copyText(allText(), '已复制控制台内容'),
    export: () => download(`${page.name}-console.txt`, allText()),
  };
  tab.querySelector('.con-tools').addEventListener('click', (e) => {
    const button = e.target.closest('button[data-act]');
    if (button) actions[button.dataset.act]?.();
  });
}

function download(fileName, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  const link = el('<a hidden></a>');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// The stream sends the console's backlog first. When the program lets a slow
// page go, the browser reconnects and gets the whole backlog again, so every
// (re)opening starts the box afresh instead of repeating lines.
function openConsoleStream(con, page) {
  const stream = openStream(`${instPath(page.name)}/console`);
  let broken = false;
  stream.addEventListener('open', () => {
    broken = false;
    con.pending = [];
    con.count = 0;
    con.box.replaceChildren();
  });
  stream.addEventListener('message', (e) => {
    let text;
    try {
      text = JSON.parse(e.data);
    } catch {
      return;
    }
    text = String(text);
    addLine(con, text);
    if (PLAYER_MOVE.test(text)) schedulePlayerRefresh(page.refreshUsage, PLAYER_REFRESH_MS);
  });
  stream.addEventListener('error', () => {
    if (broken) return;
    broken = true;
    addLine(con, BROKEN_LINE);
  });
}

function addLine(con, text) {
  con.pending.push(text);
  // A page in the background draws nothing; it keeps only what it would show.
  if (con.pending.length > 2 * MAX_LINES) con.pending.splice(0, con.pending.length - MAX_LINES);
  if (!con.frame) con.frame = requestAnimationFrame(() => flush(con));
}

// Lines live in chunks of CHUNK_LINES; a chunk out of sight is skipped by
// layout and paint as a whole (content-visibility), so a frame costs about
// the chunk being written and the oldest chunk losing its first lines.
const CHUNK_LINES = 100;

function flush(con) {
  con.frame = 0;
  const lines = con.pending.length > MAX_LINES ? con.pending.slice(-MAX_LINES) : con.pending;
  con.pending = [];
  if (!con.box.isConnected || !lines.length) return;
  let chunk = con.box.lastElementChild;
  for (const text of lines) {
    if (!chunk || chunk.childElementCount >= CHUNK_LINES) {
      chunk = document.createElement('div');
      chunk.className = 'con-chunk';
      con.box.append(chunk);
    }
    const line = document.createElement('div');
    const kind = lineKind(text);
    line.className = kind ? `con-line ${kind}` : 'con-line';
    line.textContent = text;
    if (hiddenBy(con.filter, text)) line.hidden = true;
    chunk.append(line);
  }
  con.count += lines.length;
  while (con.count > MAX_LINES) {
    const first = con.box.firstElementChild;
    const excess = con.count - MAX_LINES;
    if (first.childElementCount <= excess) {
      con.count -= first.childElementCount;
      first.remove();
      continue;
    }
    const range = document.createRange();
    range.setStartBefore(first.firstChild);
    range.setEndAfter(first.children[excess - 1]);
    range.deleteContents();
    con.count -= excess;
  }
  if (con.follow) con.box.scrollTop = con.box.scrollHeight;
}

// Every line shown, oldest first.
const allLines = (con) => con.box.querySelectorAll('.con-line');

function wireCommands(tab, page) {
  const field = tab.querySelector(`#${CONSOLE_INPUT_ID}`);
  const list = tab.querySelector('.con-suggest');
  const historyKey = HISTORY_KEY + page.name;
  let history = storedHistory(page.name);
  let historyAt = -1; // -1: the field's own text
  let draft = '';
  let online = [];
  let items = [];
  let selected = -1;
  page.onUsage = (stats) => {
    online = Array.isArray(stats.online) ? stats.online : [];
  };

  const paintList = () => {
    list.hidden = !items.length;
    list.innerHTML = items.map((item, i) => `<div class="con-suggestion${i === selected ? ' selected' : ''}"
      role="option" aria-selected="${i === selected}" data-i="${i}">${esc(item.label)}</div>`).join('');
  };
  const closeList = () => {
    items = [];
    selected = -1;
    paintList();
  };
  const recompute = () => {
    items = suggest(field.value, online);
    selected = -1;
    paintList();
  };
  const apply = (i) => {
    field.value = items[i].text;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    recompute();
  };
  const send = async () => {
    const cmd = field.value.trim();
    if (!cmd) return;
    field.value = '';
    closeList();
    if (history[0] !== cmd) {
      history = [cmd, ...history].slice(0, HISTORY_MAX);
      localStorage.setItem(historyKey, JSON.stringify(history));
    }
    historyAt = -1;
    draft = '';
    try {
      await api(`${instPath(page.name)}/command`, 'POST', { cmd });
    } catch (err) {
      toast(err.message, { error: true });
    }
  };
  const walkHistory = (step) => {
    const next = historyAt + step;
    if (next < -1 || next >= history.length) return;
    if (historyAt === -1) draft = field.value;
    historyAt = next;
    field.value = historyAt === -1 ? draft : history[historyAt];
    field.setSelectionRange(field.value.length, field.value.length);
  };

  field.addEventListener('input', recompute);
  field.addEventListener('blur', () => setTimeout(() => {
    if (document.activeElement !== field) closeList();
  }, BLUR_CLOSE_MS));
  field.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (items.length) {
      const keys = {
        Tab: () => apply(selected >= 0 ? selected : 0),
        ArrowDown: () => { selected = (selected + 1) % items.length; paintList(); },
        ArrowUp: () => { selected = selected <= 0 ? items.length - 1 : selected - 1; paintList(); },
        Escape: closeList,
        Enter: () => (selected >= 0 ? apply(selected) : send()),
      };
      if (keys[e.key]) {
        e.preventDefault();
        keys[e.key]();
      }
      return;
    }
    const keys = { Enter: send, ArrowUp: () => walkHistory(1), ArrowDown: () => walkHistory(-1) };
    if (keys[e.key]) {
      e.preventDefault();
      keys[e.key]();
    }
  });
  // A press, not a click: the field keeps the focus and the list stays until applied.
  list.addEventListener('mousedown', (e) => {
    const option = e.target.closest('[data-i]');
    if (!option) return;
    e.preventDefault();
    apply(Number(option.dataset.i));
  });
  tab.querySelector('[data-act="send"]').addEventListener('click', send);
}
