// Keyboard shortcuts: digits pick a hotbar slot; "/" or "t" jump to the console's
// command field, as the chat key does in the game.
const HOTBAR_KEYS = ['1', '2', '3', '4'];
const HOTBAR_ROUTES = ['#/instances', '#/create', '#/tunnels', '#/settings'];
const CHAT_KEYS = ['/', 't', 'T'];

// The console view gives its command field this id.
export const CONSOLE_INPUT_ID = 'con-cmd';

export function initHotkeys() {
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (document.activeElement?.closest('input, textarea, select')) return;
    const slot = HOTBAR_KEYS.indexOf(e.key);
    if (slot >= 0) {
      location.hash = HOTBAR_ROUTES[slot];
      return;
    }
    const input = CHAT_KEYS.includes(e.key) && document.getElementById(CONSOLE_INPUT_ID);
    if (input) {
      e.preventDefault();
      input.focus();
    }
  });
}
