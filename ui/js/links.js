// Outside pages the interface links to; they open in a new window.
export const EULA_URL = 'https://aka.ms/MinecraftEULA';
export const CURSEFORGE_CONSOLE_URL = 'https://console.curseforge.com/';
