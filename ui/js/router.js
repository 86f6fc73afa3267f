// Hash routing: "#/" + a lower-case view word, optionally "/" + a URL-encoded
// argument. Anything else shows the instance list.
import { stopLive } from './live.js';
import * as instances from './views/instances.js';
import * as create from './views/create.js';
import * as task from './views/task.js';
import * as instance from './views/instance.js';
import * as tunnels from './views/tunnels.js';
import * as settings from './views/settings.js';

const VIEWS = { instances, create, task, inst: instance, tunnels, settings };
// Views that live under another view's hotbar slot.
const SLOT_OF = { inst: 'instances', task: 'create' };
const ROUTE_FORM = /^#\/([a-z]+)(?:\/(.*))?$/;

function decode(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function parseRoute(hash) {
  const match = ROUTE_FORM.exec(hash || '#/instances');
  if (!match || !Object.hasOwn(VIEWS, match[1])) return { view: 'instances', arg: '' };
  return { view: match[1], arg: decode(match[2] ?? '') };
}

export function route() {
  stopLive();
  const { view, arg } = parseRoute(location.hash);
  const slot = SLOT_OF[view] || view;
  for (const link of document.querySelectorAll('#hotbar a')) {
    const active = link.dataset.view === slot;
    link.classList.toggle('active', active);
    if (active) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  // A fresh section replays the fade-in of .view.
  const section = document.createElement('section');
  section.className = `view view-${view}`;
  document.getElementById('main').replaceChildren(section);
  VIEWS[view].render(section, arg);
}
