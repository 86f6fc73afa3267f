// Renders a text with Minecraft "§" formatting codes into styled spans.

const COLOURS = {
  0: '#000000', 1: '#0000AA', 2: '#00AA00', 3: '#00AAAA', 4: '#AA0000', 5: '#AA00AA',
  6: '#FFAA00', 7: '#AAAAAA', 8: '#555555', 9: '#5555FF', a: '#55FF55', b: '#55FFFF',
  c: '#FF5555', d: '#FF55FF', e: '#FFFF55', f: '#FFFFFF',
};
const FORMATS = { l: 'bold', o: 'italic', n: 'underline', m: 'strike' };
const BASE_DARK = '#AAAAAA';
const BASE_LIGHT = '#5b5647';

// The game's colours are made for a dark background; on the light theme they are
// darkened so that yellow and white stay readable.
function darken(hex) {
  const channel = (i) => Math.round(parseInt(hex.slice(i, i + 2), 16) * 0.55);
  return `rgb(${channel(1)}, ${channel(3)}, ${channel(5)})`;
}

// Splits the text into runs of equal style. A code colour resets the formats, as in the game.
function parseRuns(text) {
  const runs = [];
  let style = {};
  const chars = Array.from(text);
  for (let i = 0; i < chars.length; i++) {
    if (chars[i] === '§' && i + 1 < chars.length) {
      const code = chars[++i].toLowerCase();
      if (COLOURS[code]) style = { colour: COLOURS[code] };
      else if (FORMATS[code]) style = { ...style, [FORMATS[code]]: true };
      else if (code === 'r') style = {};
      continue;
    }
    const last = runs[runs.length - 1];
    if (last && last.style === style) last.text += chars[i];
    else runs.push({ style, text: chars[i] });
  }
  return runs;
}

// The MOTD preview box (.motd-preview) is dark in both themes.
export function renderMotd(container, text) {
  const light = document.documentElement.dataset.theme === 'light' && !container.closest('.motd-preview');
  const runs = parseRuns(String(text ?? ''));
  if (!runs.length) {
    container.innerHTML = '<span style="color: #666">(预览)</span>';
    return;
  }
  container.replaceChildren(...runs.map(({ style, text: runText }) => {
    const span = document.createElement('span');
    span.textContent = runText;
    span.style.color = style.colour ? (light ? darken(style.colour) : style.colour) : (light ? BASE_LIGHT : BASE_DARK);
    if (style.bold) span.style.fontWeight = 'bold';
    if (style.italic) span.style.fontStyle = 'italic';
    const lines = [style.underline && 'underline', style.strike && 'line-through'].filter(Boolean);
    if (lines.length) span.style.textDecoration = lines.join(' ');
    return span;
  }));
}
