// The theme button. The inline script in index.html has already applied the
// starting preference to the root element's data-theme-pref and data-theme.
import { icon } from './icons.js';

const THEMES = {
  light: { icon: 'sun', label: '浅色', next: 'dark' },
  dark: { icon: 'moon', label: '深色', next: 'auto' },
  auto: { icon: 'monitor', label: '跟随系统', next: 'light' },
};
const prefersLight = matchMedia('(prefers-color-scheme: light)');
const root = document.documentElement;

function apply(pref) {
  root.dataset.themePref = pref;
  root.dataset.theme = pref === 'auto' ? (prefersLight.matches ? 'light' : 'dark') : pref;
  const button = document.getElementById('theme-btn');
  button.innerHTML = icon(THEMES[pref].icon);
  button.title = `主题：${THEMES[pref].label}（点击切换）`;
}

export function initThemeButton() {
  const current = () => (THEMES[root.dataset.themePref] ? root.dataset.themePref : 'auto');
  apply(current());
  document.getElementById('theme-btn').addEventListener('click', () => {
    const next = THEMES[current()].next;
    localStorage.setItem('ksx_theme', next);
    apply(next);
  });
  prefersLight.addEventListener('change', () => current() === 'auto' && apply('auto'));
}
