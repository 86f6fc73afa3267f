import { viewHead } from '../widgets.js';

export function render(view) {
  view.append(viewHead('CRAFTING', '合成新服务器', '选择一种方式开始'));
}
