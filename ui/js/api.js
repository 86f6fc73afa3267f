// The one client for JSON calls. The launch token travels as X-Token; a LAN
// browser without it relies on the session cookie set by the login mask.
import { showLoginMask } from './login.js';

const TOKEN_KEY = 'ksx_token';

export class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

export function storedToken() {
  return localStorage.getItem(TOKEN_KEY) || '';
}

// Keeps the token from the launch URL and takes it out of the address bar, so it
// is neither bookmarked nor shown over someone's shoulder.
export function adoptTokenFromAddress() {
  const token = new URLSearchParams(location.search).get('token');
  if (token === null) return;
  localStorage.setItem(TOKEN_KEY, token);
  history.replaceState(null, '', location.pathname + (location.hash || '#/instances'));
}

// Event streams cannot carry headers, so they carry the token in the query.
export function withToken(path) {
  const url = new URL(path, location.origin);
  url.searchParams.set('token', storedToken());
  return url.pathname + url.search;
}

// Answers the envelope's data, or throws an ApiError with the text to show.
export async function api(path, method = 'GET', body) {
  const init = { method, headers: { 'X-Token': storedToken() } };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  let envelope;
  try {
    envelope = await res.json();
  } catch {
    throw new ApiError(`服务异常 (HTTP ${res.status})`, res.status);
  }
  if (res.status === 401) {
    showLoginMask();
    throw new ApiError(envelope?.error || '需要登录', 401);
  }
  if (envelope?.ok !== true) throw new ApiError(envelope?.error || '未知错误', res.status);
  return envelope.data;
}
