// The memory and start-up tab: -Xmx through the memory control and the
// server's own JVM options. JVM options decide what the server's Java runs,
// so a browser on another device sees them but cannot change them.
import { api } from '../api.js';
import { esc } from '../format.js';
import { machineInfo } from '../forms.js';
import { icon } from '../icons.js';
import { memoryControl } from '../memory.js';
import { el, toast } from '../widgets.js';
import { instPath, loadingText } from './page.js';

const SLIDER_ID = 'jvm-xmx';
const LARGE_HEAP_MB = 12288;

// The published G1 tuning set for game servers; a large heap gets its own sizes.
export function aikarFlags(xmxMb) {
  const large = xmxMb >= LARGE_HEAP_MB;
  return [
    '-XX:+UseG1GC', '-XX:+ParallelRefProcEnabled', '-XX:MaxGCPauseMillis=200', '-XX:+UnlockExperimentalVMOptions',
    '-XX:+DisableExplicitGC', '-XX:+AlwaysPreTouch',
    large ? '-XX:G1NewSizePercent=40' : '-XX:G1NewSizePercent=30',
    large ? '-XX:G1MaxNewSizePercent=50' : '-XX:G1MaxNewSizePercent=40',
    large ? '-XX:G1HeapRegionSize=16M' : '-XX:G1HeapRegionSize=8M',
    large ? '-XX:G1ReservePercent=15' : '-XX:G1ReservePercent=20',
    '-XX:G1HeapWastePercent=5', '-XX:G1MixedGCCountTarget=4',
    large ? '-XX:InitiatingHeapOccupancyPercent=20' : '-XX:InitiatingHeapOccupancyPercent=15',
    '-XX:G1MixedGCLiveThresholdPercent=90', '-XX:G1RSetUpdatingPauseTimePercent=5', '-XX:SurvivorRatio=32',
    '-XX:+PerfDisableSharedMem', '-XX:MaxTenuringThreshold=1',
    '-Dusing.aikars.flags=https://mcflags.emc.gs', '-Daikars.new.flags=true',
  ];
}

export async function drawJvm(body, page) {
  body.innerHTML = loadingText();
  const app = await machineInfo();
  if (!body.isConnected) return;
  const { inst } = page;
  // Older programs do not say; only an explicit "not local" locks the options.
  const local = app.local !== false;
  const largest = Math.max(2048, app.ramMb - 2048);
  const box = el(`<div class="form-card jvm-card">
    <label class="field"><span class="field-label">自定义 JVM 参数（每行一个或空格分隔；-Xmx/-Xms 由上方内存自动生成，无需在此填写）</span>
      <textarea class="input jvm-args" rows="5" placeholder="如：-XX:+UseG1GC" spellcheck="false"${local ? '' : ' readonly'}></textarea>
    </label>
    ${local ? `<div class="jvm-actions">
      <button type="button" class="btn" data-act="aikar">${icon('bolt')}套用 Aikar's Flags（G1GC 优化）</button>
      <button type="button" class="btn" data-act="clear">清空</button>
    </div>` : `<p class="form-hint lock-note">${icon('lock')} JVM 参数只能在运行 Kestrelix 的电脑上修改；这里可以调整内存。</p>`}
    <p class="form-hint">Java ${esc(inst.javaMajor)}（便携运行时，独立管理，不影响系统）<br>实例目录：${esc(inst.dir)}<br>手动启动：双击实例目录中的 run.bat（与此处配置同步）</p>
    <div class="jvm-save"><button type="button" class="btn primary" data-act="save">${icon('save')}保存（重启后生效）</button></div>
  </div>`);
  box.prepend(memoryControl({
    sliderId: SLIDER_ID, min: 1024, max: largest, value: Math.min(inst.xmxMb, largest), totalMb: app.ramMb, availMb: app.availRamMb,
  }));
  const args = box.querySelector('.jvm-args');
  args.value = (inst.extraJvm || []).join('\n');
  const slider = box.querySelector(`#${SLIDER_ID}`);
  const actions = {
    aikar: () => {
      args.value = aikarFlags(Number(slider.value)).join('\n');
      toast("已填入 Aikar's Flags，点保存生效");
    },
    clear: () => { args.value = ''; },
    save: async (button) => {
      const change = { xmxMb: Number(slider.value), xmsMb: 0 };
      if (local) change.extraJvm = args.value.split(/\s+/).filter(Boolean);
      button.disabled = true;
      try {
        await api(`${instPath(page.name)}/settings`, 'PUT', change);
        toast(local ? '已保存内存与 JVM 参数' : '已保存内存设置');
      } catch (err) {
        toast(err.message, { error: true });
      } finally {
        button.disabled = false;
      }
    },
  };
  box.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-act]');
    if (button) actions[button.dataset.act]?.(button);
  });
  body.replaceChildren(box);
}
