// The core table from /api/cores, filled once at start-up. Unknown ids still
// display: the id stands in for the name, and "game" for the kind.
import { esc } from './format.js';

const cores = new Map();

export function setCores(list) {
  cores.clear();
  for (const core of Array.isArray(list) ? list : []) cores.set(core.id, core);
}

export const coreName = (id) => cores.get(id)?.name || id;
export const coreKind = (id) => cores.get(id)?.kind || 'game';

// The voxel-cube icon; its colour comes from the style sheet by core id.
export const coreCube = (id) => `<span class="cube" data-core="${esc(id)}"></span>`;
