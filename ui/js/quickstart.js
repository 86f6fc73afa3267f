// One click to a recommended server: the newest stable Paper with default settings.
import { api } from './api.js';
import { EULA_URL } from './links.js';
import { confirmDialog, toast } from './widgets.js';

const FALLBACK_RAM_MB = 8192;
const MOTD = 'Kestrelix 一键开服 · 一起来玩！';

// Leaves the system 2 GB, and stays between 2 and 4 GB.
export function quickStartMemory(ramMb) {
  const ram = ramMb > 0 ? ramMb : FALLBACK_RAM_MB;
  return Math.max(2048, Math.min(4096, ram - 2048));
}

let inProgress = false;

export async function quickStart() {
  if (inProgress) {
    toast('正在创建，请稍候…');
    return;
  }
  inProgress = true;
  try {
    await confirmAndCreate();
  } catch (err) {
    toast(err.message, { error: true });
  } finally {
    inProgress = false;
  }
}

async function confirmAndCreate() {
  const agreed = await confirmDialog({
    title: '一键开服',
    okLabel: '同意并开始',
    body: '将创建一台 <b>Paper 最新正式版</b> 服务器，采用推荐设置（离线模式、允许飞行、默认端口 25565）。<br>' +
      `继续即表示同意 <a href="${EULA_URL}" target="_blank" rel="noopener">Minecraft EULA</a>。`,
  });
  if (!agreed) return;

  const app = await api('/api/app');
  const versions = await api('/api/mcversions?core=paper&snapshots=0');
  if (!versions?.length) throw new Error('暂时获取不到 Paper 版本，请改用向导手动创建');
  const mc = (versions.find((v) => v.latest) || versions[0]).id;
  const builds = await api(`/api/builds?core=paper&mc=${encodeURIComponent(mc)}`);
  if (!builds?.length) throw new Error('暂时获取不到 Paper 构建，请改用向导手动创建');
  const build = (builds.find((b) => b.recommended) || builds[0]).id;

  const { taskId } = await api('/api/instances', 'POST', {
    name: '我的服务器',
    core: 'paper',
    mc,
    build,
    root: '',
    xmxMb: quickStartMemory(app?.ramMb),
    port: 25565,
    eula: true,
    onlineMode: false,
    allowFlight: true,
    difficulty: 'easy',
    gamemode: 'survival',
    motd: MOTD,
  });
  toast(`正在部署 Paper ${mc}`);
  location.hash = `#/task/${encodeURIComponent(taskId)}`;
}
