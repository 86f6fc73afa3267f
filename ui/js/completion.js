// Completion of console commands: what the suggestion list offers for the text
// typed so far. Each suggestion has a label and the whole text it puts in the field.

const COMMON = [
  'say ', 'tell ', 'op ', 'deop ', 'kick ', 'ban ', 'ban-ip ', 'pardon ', 'tp ', 'give ', 'gamemode ',
  'defaultgamemode ', 'difficulty ', 'time set day', 'time set night', 'weather clear', 'weather rain',
  'whitelist ', 'gamerule ', 'kill ', 'xp ', 'effect ', 'title ', 'setworldspawn', 'list', 'save-all',
  'save-off', 'save-on', 'seed', 'reload', 'stop',
];
const PLAYER_COMMANDS = new Set(['op', 'deop', 'kick', 'ban', 'ban-ip', 'pardon', 'tp', 'kill', 'give', 'gamemode', 'xp', 'effect', 'tell', 'title']);
const WHITELIST_SUBS = ['add', 'remove', 'on', 'off', 'list', 'reload'];
const MAX_SUGGESTIONS = 8;

const startsWithFolded = (text, prefix) => text.toLowerCase().startsWith(prefix.toLowerCase());

// `online` is the list of online player names.
export function suggest(text, online = []) {
  if (!text) return [];
  const cut = text.lastIndexOf(' ');
  if (cut < 0) {
    const typed = text.trim().toLowerCase();
    return COMMON
      .filter((c) => startsWithFolded(c, text) && c.trim().toLowerCase() !== typed)
      .slice(0, MAX_SUGGESTIONS)
      .map((c) => ({ label: c.trim(), text: c }));
  }
  const head = text.slice(0, cut + 1);
  const last = text.slice(cut + 1);
  const words = text.split(' ');
  const first = words[0].toLowerCase();
  const players = () => online
    .filter((name) => startsWithFolded(name, last))
    .slice(0, MAX_SUGGESTIONS)
    .map((name) => ({ label: name, text: head + name }));

  if (first === 'whitelist') {
    if (words.length === 2) {
      return WHITELIST_SUBS.filter((s) => s.startsWith(last.toLowerCase())).map((s) => ({ label: s, text: `${head}${s} ` }));
    }
    return ['add', 'remove'].includes(words[1].toLowerCase()) ? players() : [];
  }
  return PLAYER_COMMANDS.has(first) ? players() : [];
}
