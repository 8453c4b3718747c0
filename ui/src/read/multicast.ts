import { multicastNames } from './multicastNames';

// The four numbers of a dotted quad, or null.
export function parseIpv4(text: string): [number, number, number, number] | null {
  const parts = text.trim().split('.');
  if (parts.length !== 4) return null;
  const nums: number[] = [];
  for (const p of parts) {
    if (!/^\d+$/.test(p)) return null;
    const n = Number(p);
    if (n > 255) return null;
    nums.push(n);
  }
  return nums as [number, number, number, number];
}

const within = (v: number, lo: number, hi: number) => v >= lo && v <= hi;

// A best guess at what a group carries; empty when nothing is known.
export function guessMulticastGroup(group: string): string {
  const key = group.trim();
  if (Object.hasOwn(multicastNames, key)) return multicastNames[key];
  const ip = parseIpv4(group);
  if (!ip) return '';
  const [a, b, c, d] = ip;
  if (a === 224 && b === 0 && c === 0) return 'Local network control (link-local)';
  if (a === 224 && b === 0 && c === 23 && within(d, 176, 185))
    return 'Q-SYS peripheral firmware update';
  if (a === 233 && b === 252) return 'Q-SYS video endpoint stream (NV series)';
  if (a === 233 && b === 253) return 'Q-SYS camera stream';
  if (a === 233 && b === 254) return 'Q-SYS AES67 transmitter';
  if (a === 233 && within(c, 24, 31)) {
    if (b === 229) return 'Q-SYS video endpoint stream (large-scale range)';
    if (b === 237) return 'Q-SYS camera stream (large-scale range)';
    if (b === 245) return 'Q-SYS AES67 transmitter (large-scale range)';
  }
  if (a === 225 && (b === 168 || b === 169))
    return 'Visionary Solutions AV over IP stream (default range)';
  if (a === 239 && b === 255) {
    const u = c * 256 + d;
    return within(u, 1, 63999)
      ? `sACN (E1.31) universe ${u}, a Dante multicast flow, or an NDI multicast stream`
      : 'Dante multicast flow or NDI multicast stream';
  }
  if (a === 239 && b === 69) return 'AES67 audio stream (Dante AES67 default range, likely)';
  if (a === 239 && within(b, 192, 195)) return 'Organisation-local scope (often AV over IP video)';
  if (a === 239) return 'Administratively scoped (site-chosen, often AV over IP video)';
  if (a === 232) return 'Source-specific multicast (SSM)';
  if (a === 233) return 'GLOP / public multicast';
  if (within(a, 224, 238)) return 'Internet-wide multicast';
  return '';
}
