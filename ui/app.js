// Entry of the interface: the start-up sequence. The theme is already applied by
// the inline script in index.html.
import { adoptTokenFromAddress, api } from './js/api.js';
import { applyBackground } from './js/bgimage.js';
import { setCores } from './js/cores.js';
import { initWindowChrome } from './js/hostwin.js';
import { paintIcons } from './js/icons.js';
import { initHotkeys } from './js/keys.js';
import { route } from './js/router.js';
import { initThemeButton } from './js/theme.js';

const SOURCE_LABELS = { auto: '自动', mirror: '镜像', official: '官方' };

function showAppInfo(app) {
  document.getElementById('app-ver').textContent = app.version;
  const ramGb = Math.round(app.ramMb / 1024);
  const source = SOURCE_LABELS[app.config?.source] || SOURCE_LABELS.auto;
  document.getElementById('hud-status').textContent = `内存 ${ramGb} GB · 下载源 ${source}`;
}

// Without its back end the page cannot do anything, so it says so in place of the frame.
function showUnreachable(message) {
  const box = document.createElement('div');
  box.className = 'unreachable';
  box.textContent = `无法连接 Kestrelix 后端：${message}\n\n请通过程序窗口打开本页面。`;
  document.body.replaceChildren(box);
}

async function start() {
  adoptTokenFromAddress();
  paintIcons();
  initThemeButton();
  initWindowChrome();
  initHotkeys();

  let app;
  try {
    app = await api('/api/app');
  } catch (e) {
    // On 401 the login mask is already up; logging in reloads the page.
    if (e.status !== 401) showUnreachable(e.message);
    return;
  }
  showAppInfo(app);
  setCores(await api('/api/cores').catch(() => []));

  window.addEventListener('hashchange', route);
  route();
  applyBackground();
}

start();
