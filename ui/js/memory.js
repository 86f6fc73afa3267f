// The -Xmx picker: a slider and a number field kept in step, over a bar that shows
// the machine's used memory and this server's share next to it.
import { esc } from './format.js';
import { icon } from './icons.js';
import { el } from './widgets.js';

const LARGE_HEAP_MB = 16384;
const gb = (mb) => (mb / 1024).toFixed(1);

// The caller reads the slider (found by sliderId) when it submits, so submitted
// values follow the slider's 512 MB steps counted from min.
export function memoryControl({ sliderId, min, max, value, totalMb, availMb, hint = '' }) {
  max = Math.max(max, min);
  const avail = availMb > 0 ? availMb : totalMb;
  const used = Math.max(0, totalMb - avail);
  const clamp = (v) => {
    const n = Math.round(Number(v));
    return n ? Math.min(max, Math.max(min, n)) : min;
  };

  const box = el(`<div class="mem">
    <div class="mem-head">
      <span class="mem-label">最大内存 -Xmx</span>
      <b class="mem-gb"></b>
      <span class="mem-entry"><input class="mem-num" type="number" step="256" min="${min}" max="${max}"> MB</span>
    </div>
    <input class="mem-slider" type="range" id="${esc(sliderId)}" step="512" min="${min}" max="${max}">
    <div class="mem-bar"><span class="mem-used"></span><span class="mem-alloc"></span></div>
    <div class="mem-status"></div>
    ${hint ? `<div class="mem-hint">${esc(hint)}</div>` : ''}
  </div>`);
  const slider = box.querySelector('.mem-slider');
  const num = box.querySelector('.mem-num');

  const paint = (v) => {
    const usedPct = totalMb > 0 ? Math.min(100, (used / totalMb) * 100) : 0;
    const allocPct = totalMb > 0 ? Math.min(100 - usedPct, (v / totalMb) * 100) : 0;
    const over = avail > 0 && v > avail;
    box.querySelector('.mem-gb').textContent = `${gb(v)} GB`;
    box.querySelector('.mem-used').style.width = `${usedPct}%`;
    const alloc = box.querySelector('.mem-alloc');
    alloc.style.width = `${allocPct}%`;
    alloc.classList.toggle('over', over);
    const share = `本服分配 <b>${gb(v)} GB</b>`;
    box.querySelector('.mem-status').innerHTML = totalMb > 0
      ? `已用 ${gb(used)} GB · ${share} / 共 ${gb(totalMb)} GB${note(v, over, avail)}`
      : share;
  };

  slider.addEventListener('input', () => {
    num.value = slider.value;
    paint(Number(slider.value));
  });
  num.addEventListener('input', () => {
    slider.value = clamp(num.value);
    paint(Number(slider.value));
  });
  num.addEventListener('change', () => {
    const v = clamp(num.value);
    num.value = slider.value = v;
    paint(Number(slider.value));
  });

  const start = clamp(value);
  num.value = slider.value = start;
  paint(Number(slider.value));
  return box;
}

function note(v, over, avail) {
  if (over) return ` <span class="mem-note over">${icon('warn')} 超过当前可用 ${gb(avail)} GB，可能触发频繁 GC 或分配失败</span>`;
  if (v > LARGE_HEAP_MB) return ' <span class="mem-note">过大的堆可能增加 GC 停顿</span>';
  return '';
}
