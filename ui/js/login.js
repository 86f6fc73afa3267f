// The password mask that a LAN browser sees until it holds the session cookie.
// It sits above every view and dialog, and there is only ever one.
import { icon } from './icons.js';
import { el, toast } from './widgets.js';

export function showLoginMask() {
  if (document.getElementById('login-mask')) return;
  const mask = el(`<div id="login-mask" class="modal-mask">
    <form class="modal login" role="dialog" aria-modal="true">
      <h2 class="modal-title">${icon('lock')}<span>Kestrelix 远程访问</span></h2>
      <p class="modal-body">请输入访问密码（在主机的全局设置中配置）</p>
      <input class="input" type="password" name="password" autocomplete="current-password">
      <div class="modal-actions"><button type="submit" class="btn primary">登录</button></div>
    </form>
  </div>`);
  const form = mask.querySelector('form');
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    login(form);
  });
  document.body.append(mask);
  form.password.focus();
}

async function login(form) {
  const button = form.querySelector('button');
  button.disabled = true;
  try {
    const res = await fetch('/api/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ password: form.password.value }),
    });
    const envelope = await res.json().catch(() => null);
    if (envelope?.ok !== true) {
      toast(envelope?.error || '登录失败', { error: true });
      return;
    }
    document.getElementById('login-mask').remove();
    location.reload();
  } catch {
    toast('登录失败', { error: true });
  } finally {
    button.disabled = false;
  }
}
