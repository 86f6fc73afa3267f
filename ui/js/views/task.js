// Progress of a creation or import task, polled every 800 ms until it ends.
import { api } from '../api.js';
import { esc, fmtBytes } from '../format.js';
import { icon } from '../icons.js';
import { startPolling, stopLive } from '../live.js';
import { el, errBox, toast, viewHead } from '../widgets.js';

const POLL_MS = 800;
const MARKERS = { pending: '·', running: '>', done: 'OK', error: 'X' };
const WEB_ADDRESS = /^https?:\/\//i;

export function render(view, id) {
  const box = el('<div class="task-box"><p class="muted">加载中…</p></div>');
  view.append(viewHead('DEPLOYING', '正在部署服务器', '自动下载 Java 与服务端核心，全程无需手动配置'), box);
  const page = { view, box, id, successShown: false };
  // The repeating poll starts after the first redraw, unless that one already
  // saw the end; a first redraw that fails while drawing still starts it.
  poll(page).then((ended) => {
    if (!ended && view.isConnected) startPolling(() => poll(page), POLL_MS);
  });
}

// Resolves to whether polling is over.
async function poll(page) {
  let snapshot;
  try {
    snapshot = await api(`/api/tasks/${encodeURIComponent(page.id)}`);
  } catch (err) {
    if (!page.view.isConnected) return true;
    stopLive();
    page.box.replaceChildren(errBox(err.message));
    return true;
  }
  if (!page.view.isConnected) return true;
  try {
    draw(page, snapshot);
  } catch (err) {
    console.error(err);
    return false;
  }
  if (!snapshot.ended) return false;
  stopLive();
  return true;
}

function draw(page, t) {
  const content = el('<div class="task-content"></div>');
  content.append(stepList(t.steps || []));
  if (t.label) content.append(progress(t));
  if (t.error) content.append(errorBox(t.error));
  for (const warning of t.warnings || []) content.append(warningCard(warning));
  const log = el('<pre class="task-log"></pre>');
  log.textContent = (t.log || []).join('\n');
  content.append(log, footer(t));
  page.box.replaceChildren(content);
  log.scrollTop = log.scrollHeight;
  if (t.ended && !t.error && !page.successShown) {
    page.successShown = true;
    toast('服务器创建成功 🎉');
  }
}

function stepList(steps) {
  return el(`<ol class="task-steps">${steps.map((s) => `<li class="step-${esc(s.status)}">
    <span class="step-mark">${MARKERS[s.status] || '·'}</span>${esc(s.name)}</li>`).join('')}</ol>`);
}

function progress(t) {
  const pct = t.total > 0 ? Math.min(100, (t.done / t.total) * 100) : 0;
  const bytes = fmtBytes(t.done) + (t.total > 0 ? ` / ${fmtBytes(t.total)}` : '');
  return el(`<div class="task-progress">
    <div class="progress"><span style="width: ${pct}%"></span></div>
    <div class="progress-text">${esc(t.label)} · ${esc(bytes)}</div>
  </div>`);
}

function errorBox(error) {
  const box = el('<div class="err-box" role="alert"><b>创建失败：</b><span></span></div>');
  box.querySelector('span').textContent = `${error}\n\n可返回重试（已下载的文件有缓存，重试很快）。`;
  return box;
}

function warningCard(w) {
  const items = (w.items || []).map((item) => (WEB_ADDRESS.test(item.url || '')
    ? `<li><a href="${esc(item.url)}" target="_blank" rel="noopener">${esc(item.name)}</a></li>`
    : `<li>${esc(item.name)}</li>`));
  return el(`<div class="warn-card">
    <div class="warn-title">${icon('warn')} ${esc(w.title)}</div>
    ${w.note ? `<p>${esc(w.note)}</p>` : ''}
    ${items.length ? `<ul>${items.join('')}</ul>` : ''}
  </div>`);
}

function footer(t) {
  if (!t.ended) return el('<div class="task-foot"><span class="deploying">部署中，请勿关闭程序…</span></div>');
  if (t.error) return el(`<div class="task-foot"><a class="btn" href="#/create">${icon('arrowLeft')}返回重试</a></div>`);
  return el(`<div class="task-foot"><a class="btn primary" href="#/inst/${encodeURIComponent(t.result)}">完成，进入控制台${icon('arrowRight')}</a></div>`);
}
