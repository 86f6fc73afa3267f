// The header's figures of a running server: CPU (percent of one core) and
// resident memory, each with a line of the last five minutes.
import { fmtBytes } from '../format.js';
import { el } from '../widgets.js';

const WINDOW_MS = 5 * 60 * 1000;
const W = 120;
const H = 28;

// Points of a polyline over the window that ends at the newest sample (the
// server's clock, so a phone with another time still draws it right).
function line(samples, pick, top) {
  if (samples.length < 2) return '';
  const end = samples[samples.length - 1][0];
  return samples.map((s) => {
    const x = W - ((end - s[0]) / WINDOW_MS) * W;
    const y = H - 1 - (pick(s) / top) * (H - 2);
    return `${x.toFixed(1)},${y.toFixed(1)}`;
  }).join(' ');
}

function meterItem(label, title) {
  return `<div class="usage-item" title="${title}">
    <div class="usage-text"><span class="usage-label">${label}</span><b class="usage-value">—</b></div>
    <svg class="usage-graph" viewBox="0 0 ${W} ${H}" preserveAspectRatio="none" aria-hidden="true">
      <line class="usage-base" x1="0" y1="${H - 0.5}" x2="${W}" y2="${H - 0.5}" vector-effect="non-scaling-stroke"></line>
      <polyline class="usage-line" fill="none" vector-effect="non-scaling-stroke"></polyline>
    </svg>
  </div>`;
}

export function usageMeter() {
  const node = el(`<div class="usage" hidden>
    ${meterItem('CPU', 'CPU 占用（单核百分比）· 最近 5 分钟')}
    ${meterItem('内存', '实际占用内存 · 最近 5 分钟')}
  </div>`);
  const [cpu, mem] = node.querySelectorAll('.usage-item');
  const show = (stats) => {
    const samples = Array.isArray(stats.samples) ? stats.samples : [];
    cpu.querySelector('.usage-value').textContent = stats.cpuPercent == null ? '—' : `${stats.cpuPercent.toFixed(1)}%`;
    mem.querySelector('.usage-value').textContent = stats.memBytes == null ? '—' : fmtBytes(stats.memBytes);
    const cpuTop = Math.max(100, ...samples.map((s) => s[1]));
    const memTop = Math.max(1, ...samples.map((s) => s[2])) * 1.15;
    cpu.querySelector('polyline').setAttribute('points', line(samples, (s) => s[1], cpuTop));
    mem.querySelector('polyline').setAttribute('points', line(samples, (s) => s[2], memTop));
  };
  return { node, show };
}
