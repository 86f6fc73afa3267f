// The modpack import form. The upload is a multipart form, so it is the one call
// that does not go through the JSON client: a 401 here is an error toast, not the
// login mask.
import { storedToken } from './api.js';
import { esc } from './format.js';
import { field, isOn, locationPicker, machineInfo, switchRow } from './forms.js';
import { icon } from './icons.js';
import { CURSEFORGE_CONSOLE_URL, EULA_URL } from './links.js';
import { memoryControl } from './memory.js';
import { el, toast, viewHead } from './widgets.js';

const IMPORT_LABEL = '导入并部署';

export async function showModpackImport(view, leave) {
  view.replaceChildren(viewHead('IMPORT PACK', '导入整合包', '支持 Modrinth (.mrpack) 与 CurseForge (zip)。核心、MC 版本与加载器将从整合包自动识别。'));
  const app = await machineInfo();
  if (!view.isConnected) return;
  const largest = Math.max(2048, app.ramMb - 2048);
  let root = '';

  const form = el(`<form class="form-card" novalidate>
    ${field('整合包文件', '<input class="input" name="file" type="file" accept=".mrpack,.zip">')}
    <div class="form-grid">
      ${field('实例名称', '<input class="input" name="name" maxlength="40" value="我的整合包服务器">')}
      ${field('端口', '<input class="input" name="port" type="number" min="1" max="65535" value="25565">')}
    </div>
    <div class="mem-slot"></div>
    <div class="location-slot"></div>
    <div class="form-grid">
      ${switchRow('onlineMode', '正版验证', '默认关闭', false)}
      ${switchRow('allowFlight', '允许飞行', '整合包强烈建议开启', true)}
    </div>
    ${app.config?.cfApiKey ? '' : `<p class="form-hint">提示：CurseForge 格式整合包的模组下载需要 API Key（<a href="${CURSEFORGE_CONSOLE_URL}" target="_blank" rel="noopener">免费申请</a>后在全局设置填写）；Modrinth 格式无需任何配置。</p>`}
    <div class="eula-box">${switchRow('eula', `我已阅读并同意 <a href="${EULA_URL}" target="_blank" rel="noopener">Minecraft EULA</a>`)}</div>
  </form>`);
  form.addEventListener('submit', (e) => e.preventDefault());
  form.querySelector('.mem-slot').replaceWith(memoryControl({
    sliderId: 'pack-mem',
    min: 2048,
    max: largest,
    value: Math.min(6144, largest),
    totalMb: app.ramMb,
    availMb: app.availRamMb,
    hint: '整合包服建议 6GB 以上',
  }));
  form.querySelector('.location-slot').replaceWith(locationPicker(app.serversRoot || '程序目录\\servers', (path) => {
    root = path;
  }));

  const foot = el(`<div class="wiz-foot">
    <button type="button" class="btn" data-act="back">${icon('arrowLeft')}返回</button>
    <button type="button" class="btn primary" data-act="import">${esc(IMPORT_LABEL)}</button>
  </div>`);
  foot.querySelector('[data-act="back"]').onclick = leave;
  const button = foot.querySelector('[data-act="import"]');
  button.onclick = () => submit(form, button, root);
  view.append(form, foot);
}

function packForm(form, root) {
  const f = form.elements;
  const data = new FormData();
  data.append('file', f.file.files[0]);
  data.append('name', f.name.value.trim());
  data.append('xmxMb', document.getElementById('pack-mem').value);
  data.append('port', f.port.value);
  data.append('eula', 'true');
  data.append('onlineMode', String(isOn(form, 'onlineMode')));
  data.append('allowFlight', String(isOn(form, 'allowFlight')));
  data.append('root', root);
  return data;
}

async function upload(data) {
  const res = await fetch('/api/import/modpack', { method: 'POST', headers: { 'X-Token': storedToken() }, body: data });
  const envelope = await res.json().catch(() => null);
  if (envelope?.ok !== true) throw new Error(envelope?.error || '导入失败');
  return envelope.data;
}

async function submit(form, button, root) {
  if (!form.elements.file.files.length) {
    toast('请先选择整合包文件', { error: true });
    return;
  }
  if (!isOn(form, 'eula')) {
    toast('需要勾选同意 Minecraft EULA', { error: true });
    return;
  }
  button.disabled = true;
  button.textContent = '上传中…';
  try {
    const { taskId, pack } = await upload(packForm(form, root));
    toast(`已识别：${pack.core} ${pack.mc}（${pack.files} 个文件）`);
    location.hash = `#/task/${encodeURIComponent(taskId)}`;
  } catch (err) {
    toast(err.message, { error: true });
    button.textContent = IMPORT_LABEL;
    button.disabled = false;
  }
}
