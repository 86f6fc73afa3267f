import { viewHead } from '../widgets.js';

export function render(view) {
  view.append(viewHead('SERVER LIST', '我的服务器'));
}
