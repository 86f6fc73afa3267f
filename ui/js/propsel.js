// Which catalogue entries an instance's version has, and how each is edited.
// No page access here: the rules are tested on their own.
import { atLeast, olderThan } from './version.js';

export const GROUPS = ['基础与玩法', '世界生成', '玩家与权限', '性能', '网络与远程管理', '资源包', '安全与杂项'];

// The catalogue as loaded by props-catalog.js; a missing one counts as empty.
export function catalogue() {
  return Array.isArray(globalThis.PROPS_CATALOG) ? globalThis.PROPS_CATALOG : [];
}

// The entries that exist for version `mc`, in catalogue order, each with the
// `mode` its control follows: "bool", "int", "str", "sel" or "gamerule" (a key
// that became a game rule: switched live by command, never written to the file).
export function selectEntries(entries, mc) {
  const chosen = [];
  for (const entry of entries) {
    if (entry.since && olderThan(mc, entry.since)) continue;
    const reached = Boolean(entry.removed) && atLeast(mc, entry.removed);
    let mode;
    if (entry.type === 'gamerule-bool') {
      mode = reached ? 'gamerule' : 'bool';
    } else {
      if (reached) continue;
      mode = entry.type;
    }
    // Before 1.16 the world types had other names than the choice offers.
    if (entry.key === 'level-type' && olderThan(mc, '1.16')) mode = 'str';
    chosen.push({ ...entry, mode });
  }
  return chosen;
}

// The catalogue's Chinese name of each key, for the raw table.
export function labelsByKey(entries) {
  return new Map(entries.map((e) => [e.key, e.label]));
}
