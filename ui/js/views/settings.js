import { viewHead } from '../widgets.js';

export function render(view) {
  view.append(viewHead('OPTIONS', '全局设置'));
}
