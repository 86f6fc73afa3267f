// The folder menu of an instance card: which of the instance's folders to open
// in the host's file manager. One menu at a time; a press elsewhere closes it.
import { api } from './api.js';
import { esc } from './format.js';
import { el, toast } from './widgets.js';

const MOD_CORES = new Set(['fabric', 'forge', 'neoforge', 'mohist', 'banner']);
const PLUGIN_CORES = new Set(['paper', 'purpur', 'leaves', 'folia', 'mohist', 'banner', 'velocity', 'waterfall']);
const EDGE_PX = 8;

const ENTRIES = [
  { label: '实例目录', sub: '', shown: () => true },
  { label: '模组 mods', sub: 'mods', shown: (core) => MOD_CORES.has(core) },
  { label: '插件 plugins', sub: 'plugins', shown: (core) => PLUGIN_CORES.has(core) },
  { label: '世界存档', sub: 'world', shown: (core, proxy) => !proxy },
  { label: '日志 logs', sub: 'logs', shown: () => true },
  { label: '崩溃报告', sub: 'crash-reports', shown: (core, proxy) => !proxy },
];

let closeOpenMenu = null;
let openButton = null;

export function closeFolderMenu() {
  closeOpenMenu?.();
}

// A second press on the button that opened the menu closes it.
export function toggleFolderMenu(button, { name, core, kind }) {
  const wasOpenHere = openButton === button;
  closeFolderMenu();
  if (wasOpenHere) return;
  const entries = ENTRIES.filter((e) => e.shown(core, kind === 'proxy'));
  const menu = el(`<div class="menu" role="menu">${entries
    .map((e) => `<button type="button" role="menuitem" data-sub="${esc(e.sub)}">${esc(e.label)}</button>`)
    .join('')}</div>`);
  document.body.append(menu);
  const anchor = button.getBoundingClientRect();
  const left = Math.min(anchor.left, window.innerWidth - menu.offsetWidth - EDGE_PX);
  menu.style.left = `${Math.max(EDGE_PX, left)}px`;
  menu.style.top = `${anchor.bottom + 4}px`;

  const onPress = (e) => {
    if (!menu.contains(e.target) && !button.contains(e.target)) close();
  };
  const close = () => {
    if (closeOpenMenu !== close) return;
    closeOpenMenu = null;
    openButton = null;
    document.removeEventListener('mousedown', onPress, true);
    window.removeEventListener('hashchange', close);
    menu.remove();
  };
  closeOpenMenu = close;
  openButton = button;
  document.addEventListener('mousedown', onPress, true);
  window.addEventListener('hashchange', close);

  menu.addEventListener('click', async (e) => {
    const item = e.target.closest('[data-sub]');
    if (!item) return;
    close();
    const query = item.dataset.sub ? `?sub=${encodeURIComponent(item.dataset.sub)}` : '';
    try {
      await api(`/api/instances/${encodeURIComponent(name)}/opendir${query}`, 'POST');
    } catch (err) {
      toast(err.message, { error: true });
    }
  });
}

