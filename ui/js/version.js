// Minecraft-style version ordering: dotted parts compared as numbers, so that
// 26.1 is newer than 1.21.4. Suffixes are ignored (1.21-pre1 equals 1.21).

function numericParts(version) {
  return String(version ?? '').split('.').map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number(digits[0]) : 0;
  });
}

// Negative when a is older than b, zero when equal, positive when newer.
export function compareVersions(a, b) {
  const pa = numericParts(a);
  const pb = numericParts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const diff = (pa[i] || 0) - (pb[i] || 0);
    if (diff) return Math.sign(diff);
  }
  return 0;
}

export const atLeast = (version, min) => compareVersions(version, min) >= 0;
export const olderThan = (version, ref) => compareVersions(version, ref) < 0;
