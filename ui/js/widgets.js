// Widgets shared by every view: markup helper, toasts, clipboard, dialogs, placeholders.
import { esc } from './format.js';

// Builds one element from trusted markup; callers escape what they interpolate.
export function el(markup) {
  const template = document.createElement('template');
  template.innerHTML = markup.trim();
  return template.content.firstElementChild;
}

const TOAST_MS = 3500;
const ERROR_TOAST_MS = 6500;
const TOAST_EXIT_MS = 400;

export function toast(text, { error = false } = {}) {
  const box = el(`<div class="toast${error ? ' error' : ''}" role="status"></div>`);
  box.textContent = text;
  document.getElementById('toasts').append(box);
  setTimeout(() => {
    box.classList.add('leaving');
    box.addEventListener('animationend', () => box.remove());
    // Without animations (reduced motion) there is no animationend.
    setTimeout(() => box.remove(), TOAST_EXIT_MS);
  }, error ? ERROR_TOAST_MS : TOAST_MS);
}

// The asynchronous clipboard exists only in secure contexts; a LAN page over plain
// HTTP falls back to the old copy command on a hidden text field.
export async function copyText(text, okText = '已复制') {
  try {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(text);
    } else if (!copyWithCommand(text)) {
      throw new Error('copy command refused');
    }
    toast(okText);
  } catch {
    toast('复制失败，请手动复制', { error: true });
  }
}

function copyWithCommand(text) {
  const field = el('<textarea class="offscreen" readonly></textarea>');
  field.value = text;
  document.body.append(field);
  field.select();
  try {
    return document.execCommand('copy');
  } finally {
    field.remove();
  }
}

let dismissOpenModal = null;

// Shows a dialog in #modal-root, replacing whatever was there. Escape or a press on
// the dim area closes it; onDismiss runs however it ends, replacement included.
export function openModal(dialog, onDismiss = () => {}) {
  dismissOpenModal?.();
  const previousFocus = document.activeElement;
  const mask = el('<div class="modal-mask"></div>');
  mask.append(dialog);
  document.getElementById('modal-root').replaceChildren(mask);

  const onKey = (e) => {
    if (e.key === 'Escape') close();
  };
  const close = () => {
    if (dismissOpenModal !== close) return;
    dismissOpenModal = null;
    document.removeEventListener('keydown', onKey);
    mask.remove();
    previousFocus?.focus?.();
    onDismiss();
  };
  dismissOpenModal = close;
  document.addEventListener('keydown', onKey);
  mask.addEventListener('mousedown', (e) => {
    if (e.target !== mask) return;
    e.preventDefault(); // the press would otherwise move focus after close() restored it
    close();
  });
  return close;
}

// Resolves to { key: checked } for the extra checkboxes when confirmed (an empty
// object when there are none), or null when cancelled.
export function confirmDialog({ title, body = '', okLabel = '确定', danger = false, checks = [] }) {
  const dialog = el(`<div class="modal" role="dialog" aria-modal="true">
    <h2 class="modal-title">${esc(title)}</h2>
    <div class="modal-body">${body}</div>
    ${checks.map((c) => `<label class="check"><input type="checkbox" class="switch" data-key="${esc(c.key)}"${c.checked ? ' checked' : ''}> ${esc(c.label)}</label>`).join('')}
    <div class="modal-actions">
      <button type="button" class="btn" data-act="cancel">取消</button>
      <button type="button" class="btn ${danger ? 'danger' : 'primary'}" data-act="ok">${esc(okLabel)}</button>
    </div>
  </div>`);
  return new Promise((resolve) => {
    let answer = null;
    const close = openModal(dialog, () => resolve(answer));
    dialog.querySelector('[data-act="cancel"]').onclick = close;
    const ok = dialog.querySelector('[data-act="ok"]');
    ok.onclick = () => {
      answer = {};
      for (const box of dialog.querySelectorAll('input[data-key]')) answer[box.dataset.key] = box.checked;
      close();
    };
    ok.focus();
  });
}

export function skeletonCards(count = 6) {
  return el(`<div class="skel-grid">${'<div class="skel skel-card"></div>'.repeat(count)}</div>`);
}

export function skeletonRows(count = 7) {
  return el(`<div class="skel-list">${'<div class="skel skel-row"></div>'.repeat(count)}</div>`);
}

export function errBox(text) {
  const box = el('<div class="err-box" role="alert"></div>');
  box.textContent = text;
  return box;
}

// The heading every view starts with: a small upper-case eyebrow, the title, a subtitle.
export function viewHead(eyebrow, title, subtitle = '') {
  return el(`<header class="view-head">
    ${eyebrow ? `<div class="eyebrow">${esc(eyebrow)}</div>` : ''}
    <h1 class="view-title">${esc(title)}</h1>
    ${subtitle ? `<p class="view-sub">${esc(subtitle)}</p>` : ''}
  </header>`);
}
