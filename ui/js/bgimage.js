// An optional background picture: one of the files the user put into the bg
// folder, picked at random on every load. Any failure keeps the plain background.
import { api } from './api.js';

export async function applyBackground() {
  try {
    const { images } = await api('/api/bg');
    if (!images?.length) return;
    const name = images[Math.floor(Math.random() * images.length)];
    document.documentElement.style.setProperty('--bg-image', `url("/bg/${encodeURIComponent(name)}")`);
    document.body.classList.add('has-bg');
  } catch {
    // keep the plain background
  }
}
