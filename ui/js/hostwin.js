// Window controls for the frameless desktop window. The host injects hostWin*
// functions; a plain browser has none and keeps its own frame.
const MAX_STATE_DELAY_MS = 80;
const NOT_DRAG_HANDLES = 'button, a, input, select, textarea, #win-ctrls';

// The bindings may throw or reject (for example while the window closes); the page
// has nothing useful to do about it.
function callHost(name) {
  try {
    return Promise.resolve(window[name]()).catch(() => undefined);
  } catch {
    return Promise.resolve(undefined);
  }
}

function showMaxState() {
  callHost('hostWinIsMax').then((isMax) => {
    document.getElementById('wc-max').classList.toggle('is-max', Boolean(isMax));
  });
}

function toggleMax() {
  callHost('hostWinMaxToggle');
  setTimeout(showMaxState, MAX_STATE_DELAY_MS);
}

export function initWindowChrome() {
  if (typeof window.hostWinClose !== 'function') return;
  document.body.classList.add('has-host-chrome');
  document.getElementById('wc-min').addEventListener('click', () => callHost('hostWinMin'));
  document.getElementById('wc-max').addEventListener('click', toggleMax);
  document.getElementById('wc-close').addEventListener('click', () => callHost('hostWinClose'));

  const hud = document.getElementById('hud');
  const onHandle = (e) => !e.target.closest(NOT_DRAG_HANDLES);
  hud.addEventListener('mousedown', (e) => e.button === 0 && onHandle(e) && callHost('hostWinDrag'));
  hud.addEventListener('dblclick', (e) => onHandle(e) && toggleMax());
  showMaxState();
}
