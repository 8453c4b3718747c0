// VLAN lists and port ranges as the user types them.

import type { Dialect } from '../../bridge';

const maxVlans = 4094;

// "10,20-22 30" → 10, 20, 21, 22, 30. Pieces that are not whole numbers are
// skipped; duplicates stay; at most 4094 numbers come out.
export function parseVlanList(text: string): number[] {
  const out: number[] = [];
  for (const piece of text.split(/[\s,]+/)) {
    if (piece === '') continue;
    const m = /^(\d+)(?:-(\d+))?$/.exec(piece);
    if (!m) continue;
    const first = Number(m[1]);
    const last = m[2] === undefined ? first : Number(m[2]);
    // Past 2^53 a number no longer counts one by one.
    if (!Number.isSafeInteger(first) || !Number.isSafeInteger(last)) continue;
    for (let n = first; n <= last && out.length < maxVlans; n++) out.push(n);
    if (out.length >= maxVlans) break;
  }
  return out;
}

// 30, 10, 11, 12, 10 → "10-12,30".
export function formatVlanList(numbers: readonly number[] | undefined): string {
  const sorted = [...new Set(numbers ?? [])].sort((a, b) => a - b);
  const parts: string[] = [];
  for (let i = 0; i < sorted.length; ) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
    parts.push(i === j ? `${sorted[i]}` : `${sorted[i]}-${sorted[j]}`);
    i = j + 1;
  }
  return parts.join(',');
}

// A name split into everything before its final digits and their value.
function splitTail(name: string): { prefix: string; number: number } | null {
  const m = /^(.*?)(\d+)$/.exec(name);
  return m ? { prefix: m[1], number: Number(m[2]) } : null;
}

// gi1/0/1 … gi1/0/4, gi1/0/7, te1/0/1 → "gi1/0/1-4,gi1/0/7,te1/0/1".
export function compressPortNames(names: readonly string[]): string {
  const byPrefix = new Map<string, number[]>();
  const plain: string[] = [];
  for (const name of names) {
    const t = splitTail(name);
    if (!t) {
      plain.push(name);
      continue;
    }
    const list = byPrefix.get(t.prefix) ?? [];
    list.push(t.number);
    byPrefix.set(t.prefix, list);
  }
  const parts: string[] = [];
  for (const [prefix, numbers] of byPrefix) {
    for (const part of formatVlanList(numbers).split(',')) parts.push(prefix + part);
  }
  return [...parts, ...plain].join(',');
}

// What the renderer puts in front of a bare port number ("1-8").
export function portPrefix(dialect: Dialect): string {
  return dialect === 'cisco-sg300' ? 'gi1/1/' : 'gi1/0/';
}

// The known names a typed range covers, in the order of the known names:
// the ports the rendered script names. A bare "1-8" is sent as `prefix` and
// the numbers; "te1/0/1-8" names its own prefix. Each known name is checked
// against the bounds, so a huge typed range costs nothing extra.
export function expandPortRange(range: string, known: readonly string[], prefix: string): string[] {
  const parts: { prefix: string; first: number; last: number }[] = [];
  for (const raw of range.split(',')) {
    let part = raw.trim().toLowerCase();
    if (part === '') continue;
    if (/^[0-9-]+$/.test(part)) part = prefix.toLowerCase() + part;
    const m = /^(.*?)(\d+)(?:-(\d+))?$/.exec(part);
    if (!m) continue;
    const first = Number(m[2]);
    parts.push({ prefix: m[1], first, last: m[3] === undefined ? first : Number(m[3]) });
  }
  if (parts.length === 0) return [];
  return known.filter((name) => {
    const t = splitTail(name);
    if (t === null) return false;
    const own = t.prefix.toLowerCase();
    return parts.some((p) => t.number >= p.first && t.number <= p.last && p.prefix === own);
  });
}

// For each known name, the index of the last row whose range covers it.
export function portOwners(
  ranges: readonly string[],
  known: readonly string[],
  prefix: string,
): Map<string, number> {
  const owners = new Map<string, number>();
  ranges.forEach((range, i) => {
    for (const name of expandPortRange(range, known, prefix)) owners.set(name, i);
  });
  return owners;
}
