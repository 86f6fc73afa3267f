// #/create: the choice between a new server and a modpack. Both replace this view
// in place without changing the address; their back buttons draw the choice again.
import { icon } from '../icons.js';
import { showModpackImport } from '../modpack.js';
import { resetWizard, showWizard } from '../wizard.js';
import { el, viewHead } from '../widgets.js';

export function render(view) {
  resetWizard();
  const leave = () => render(view);
  const choice = el(`<div class="mode-choice">
    <button type="button" class="mode-card" data-mode="wizard">
      <span class="mode-icon">${icon('craft')}</span><b>全新合成</b><span>选择核心与版本，从零搭建服务器</span>
    </button>
    <button type="button" class="mode-card" data-mode="import">
      <span class="mode-icon">${icon('package')}</span><b>导入整合包</b><span>Modrinth (.mrpack) / CurseForge (zip) 整合包一键开服</span>
    </button>
  </div>`);
  choice.querySelector('[data-mode="wizard"]').onclick = () => showWizard(view, leave);
  choice.querySelector('[data-mode="import"]').onclick = () => showModpackImport(view, leave);
  view.replaceChildren(viewHead('CRAFTING', '合成新服务器', '选择一种方式开始'), choice);
}
