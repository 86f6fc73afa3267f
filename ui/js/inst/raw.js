// The raw tab: every key of server.properties in file order, with the
// catalogue's Chinese name beside the keys it knows.
import { api } from '../api.js';
import { esc } from '../format.js';
import { icon } from '../icons.js';
import { catalogue, labelsByKey } from '../propsel.js';
import { el, errBox, toast } from '../widgets.js';
import { instPath, loadingText } from './page.js';

export async function drawRaw(body, page) {
  body.innerHTML = loadingText();
  let props;
  try {
    props = await api(`${instPath(page.name)}/properties`);
  } catch (err) {
    body.replaceChildren(errBox(err.message));
    return;
  }
  if (!body.isConnected) return;
  if (!props.pairs.length) {
    body.replaceChildren(el('<p class="form-hint">配置文件为空 —— 首次启动服务器后，服务端会自动生成全部配置项。</p>'));
    return;
  }
  const labels = labelsByKey(catalogue());
  const box = el(`<div class="raw-props">
    <p class="form-hint">server.properties 全部键值（高级）。改完点保存。已知项附中文名。</p>
    <div class="raw-table" role="table">
      ${props.pairs.map(({ key, value }) => `<div class="raw-row" role="row">
        <code class="raw-key" role="cell">${esc(key)}</code>
        <span class="raw-label muted" role="cell">${esc(labels.get(key) || '')}</span>
        <input class="input" role="cell" type="text" spellcheck="false" data-key="${esc(key)}" value="${esc(value)}" aria-label="${esc(key)}">
      </div>`).join('')}
    </div>
    <div class="save-bar">
      ${props.running ? `<span class="save-note">${icon('warn')} 运行中，重启后生效</span>` : ''}
      <button type="button" class="btn primary">${icon('save')}保存全部</button>
    </div>
  </div>`);
  const button = box.querySelector('.save-bar button');
  button.addEventListener('click', async () => {
    const pairs = Array.from(box.querySelectorAll('input[data-key]'), (input) => ({ key: input.dataset.key, value: input.value }));
    button.disabled = true;
    try {
      await api(`${instPath(page.name)}/properties`, 'PUT', { pairs });
      toast('已保存');
    } catch (err) {
      toast(err.message, { error: true });
    } finally {
      button.disabled = false;
    }
  });
  body.replaceChildren(box);
}
