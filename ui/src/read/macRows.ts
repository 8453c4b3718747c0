import type { ArpEntry, MacEntry } from '../bridge';
import { naturalCompare } from '../lib';

export type IpByMac = ReadonlyMap<string, string>;

// The switch's own addresses: its CPU and management entries, and port 0.
const ownKinds = new Set(['self', 'cpu', 'management']);

export function isOwnMac(row: MacEntry): boolean {
  return ownKinds.has(row.kind) || row.port === '0';
}

// A later entry for the same MAC wins; mappings of other MACs stay.
export function mergeIps(ipByMac: IpByMac, entries: readonly ArpEntry[]): Map<string, string> {
  const next = new Map(ipByMac);
  for (const e of entries) next.set(e.mac, e.ip);
  return next;
}

// The pulled rows in shown order, with what the filter looks at. The order
// depends only on port and VLAN, so it is worked out once per pull and the
// filter then keeps a subsequence; port and VLAN matches are decided once per
// distinct value. A large stack's table stays quick to filter.
export interface SortedMacRows {
  rows: MacEntry[];
  // Per row: the index of its port in `ports`, its lower-cased MAC, whether
  // it is one of the switch's own.
  portIndex: Int32Array;
  macs: string[];
  own: Uint8Array;
  // The distinct ports, lower-cased.
  ports: string[];
}

export function sortMacRows(rows: readonly MacEntry[]): SortedMacRows {
  const n = rows.length;
  const distinct = [...new Set(rows.map((r) => r.port))].sort(naturalCompare);
  const rankOf = new Map<string, number>();
  // Ports that compare equal (Gi1 and gi1) share a rank, so the VLAN decides.
  distinct.forEach((p, i) => {
    const prev = i > 0 ? distinct[i - 1] : undefined;
    rankOf.set(p, prev !== undefined && naturalCompare(prev, p) === 0 ? rankOf.get(prev)! : i);
  });
  const indexOf = new Map(distinct.map((p, i) => [p, i]));
  // One number per row orders by rank, then VLAN (none as 0), then pull order.
  const keys = new Float64Array(n);
  for (let i = 0; i < n; ++i) {
    const r = rows[i];
    keys[i] = (rankOf.get(r.port)! * 4096 + (r.vlan ?? 0)) * n + i;
  }
  keys.sort();
  const out: SortedMacRows = {
    rows: new Array(n),
    portIndex: new Int32Array(n),
    macs: new Array(n),
    own: new Uint8Array(n),
    ports: distinct.map((p) => p.toLowerCase()),
  };
  for (let k = 0; k < n; ++k) {
    const r = rows[keys[k] % n];
    out.rows[k] = r;
    out.portIndex[k] = indexOf.get(r.port)!;
    out.macs[k] = r.mac.toLowerCase();
    out.own[k] = isOwnMac(r) ? 1 : 0;
  }
  return out;
}

// Per sorted row, its IP from the map, lower-cased ("" when none); worked
// out again only when the map changes, not at every keystroke.
export function rowIps(sorted: SortedMacRows, ipByMac: IpByMac): string[] {
  if (ipByMac.size === 0) return new Array<string>(sorted.rows.length).fill('');
  return sorted.rows.map((r) => (ipByMac.get(r.mac) ?? '').toLowerCase());
}

// Row positions (in `sorted`) that pass the filter text.
function matching(
  sorted: SortedMacRows,
  ips: readonly string[],
  needle: string,
  hideOwn: boolean,
  among: Iterable<number> | null,
): number[] {
  const { rows, portIndex, macs, own } = sorted;
  const portHit = sorted.ports.map((p) => p.includes(needle));
  // Only a needle of digits can be found in a VLAN number.
  const vlanHit = /^\d+$/.test(needle)
    ? Array.from({ length: 4095 }, (_, v) => v > 0 && String(v).includes(needle))
    : null;
  const out: number[] = [];
  const test = (k: number) => {
    if (hideOwn && own[k]) return;
    const v = rows[k].vlan;
    if (
      needle === '' ||
      portHit[portIndex[k]] ||
      macs[k].includes(needle) ||
      (vlanHit !== null && v != null && vlanHit[v] === true) ||
      ips[k].includes(needle)
    )
      out.push(k);
  };
  if (among === null) for (let k = 0; k < rows.length; ++k) test(k);
  else for (const k of among) test(k);
  return out;
}

// The shown rows for one set of pulled rows, IPs and box, as the filter text
// changes key by key: a text that extends an earlier one only searches that
// one's rows, and going back to an earlier text costs nothing.
export class MacFilter {
  private results = new Map<string, number[]>();
  private last = '';

  constructor(
    private sorted: SortedMacRows,
    private ips: readonly string[],
    private hideOwn: boolean,
  ) {}

  shown(filter: string): MacEntry[] {
    const needle = filter.trim().toLowerCase();
    let hit = this.results.get(needle);
    if (hit === undefined) {
      const base = needle.includes(this.last) ? this.results.get(this.last) : undefined;
      hit = matching(this.sorted, this.ips, needle, this.hideOwn, base ?? null);
      if (this.results.size > 64) this.results.clear();
      this.results.set(needle, hit);
    }
    this.last = needle;
    return hit.map((k) => this.sorted.rows[k]);
  }
}
