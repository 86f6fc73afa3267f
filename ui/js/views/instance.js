import { viewHead } from '../widgets.js';

// The argument of #/inst/<name>/<tab>, already URL-decoded, split at its first "/".
export function instanceTarget(arg) {
  const cut = arg.indexOf('/');
  if (cut < 0) return { name: arg, tab: 'console' };
  return { name: arg.slice(0, cut), tab: arg.slice(cut + 1) || 'console' };
}

export function render(view, arg) {
  view.append(viewHead('', instanceTarget(arg).name));
}
