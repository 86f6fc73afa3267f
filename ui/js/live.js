// Background work of the current view: at most one event stream, one repeating
// poll and one pending player refresh. Navigation ends all three.
import { withToken } from './api.js';

let stream = null;
let pollTimer = 0;
let playerTimer = 0;

export function openStream(path) {
  stream?.close();
  stream = new EventSource(withToken(path));
  return stream;
}

export function startPolling(tick, intervalMs) {
  clearInterval(pollTimer);
  pollTimer = setInterval(tick, intervalMs);
}

export function schedulePlayerRefresh(refresh, delayMs) {
  clearTimeout(playerTimer);
  playerTimer = setTimeout(refresh, delayMs);
}

export function stopLive() {
  stream?.close();
  stream = null;
  clearInterval(pollTimer);
  clearTimeout(playerTimer);
}
