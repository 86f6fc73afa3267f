import { viewHead } from '../widgets.js';

export function render(view) {
  view.append(viewHead('MULTIPLAYER', '联机穿透'));
}
