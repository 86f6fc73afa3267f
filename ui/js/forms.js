// Form pieces shared by the creation wizard and the modpack import.
import { api } from './api.js';
import { esc } from './format.js';
import { el, toast } from './widgets.js';

// `control` and `labelHtml` are trusted markup; callers escape what they interpolate.
export function field(labelHtml, control) {
  return `<label class="field"><span class="field-label">${labelHtml}</span>${control}</label>`;
}

export function switchRow(key, labelHtml, desc = '', checked = false) {
  return `<label class="switch-row">
    <input type="checkbox" class="switch" data-key="${esc(key)}"${checked ? ' checked' : ''}>
    <span class="switch-text"><span>${labelHtml}</span>${desc ? `<small>${esc(desc)}</small>` : ''}</span>
  </label>`;
}

export const isOn = (form, key) => form.querySelector(`input[data-key="${key}"]`).checked;

// "存放位置": read-only, changed only through the host's folder dialog.
export function locationPicker(shownRoot, onPick) {
  const box = el(`<div class="field">
    <span class="field-label">存放位置</span>
    <div class="location-row">
      <input class="input" type="text" readonly>
      <button type="button" class="btn">浏览…</button>
    </div>
  </div>`);
  const input = box.querySelector('input');
  input.value = shownRoot;
  const button = box.querySelector('button');
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      const { path } = await api('/api/pickdir', 'POST');
      if (path) {
        input.value = path;
        onPick(path);
        toast(`已选择：${path}`);
      }
    } catch (err) {
      toast(err.message, { error: true });
    } finally {
      button.disabled = false;
    }
  });
  return box;
}

// The machine's memory, with a modest guess when /api/app cannot be read.
export async function machineInfo() {
  try {
    return await api('/api/app');
  } catch {
    return { ramMb: 8192, availRamMb: 4096, config: {} };
  }
}
