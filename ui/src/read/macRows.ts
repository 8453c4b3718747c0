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

// The pulled rows in shown order, with the lower-cased texts the filter looks
// at. The order depends only on port and VLAN, so it is worked out once per
// pull and the filter then keeps a subsequence: a table of a large stack stays
// quick to filter.
export interface SortedMacRow {
  row: MacEntry;
  port: string;
  mac: string;
  vlan: string;
}

export function sortMacRows(rows: readonly MacEntry[]): SortedMacRow[] {
  const ports = [...new Set(rows.map((r) => r.port))].sort(naturalCompare);
  const rank = new Map<string, number>();
  // Ports that compare equal (Gi1 and gi1) share a rank, so the VLAN decides.
  ports.forEach((p, i) => {
    const prev = i > 0 ? ports[i - 1] : undefined;
    rank.set(p, prev !== undefined && naturalCompare(prev, p) === 0 ? rank.get(prev)! : i);
  });
  const order = rows.map((_, i) => i);
  order.sort((i, j) => {
    const a = rows[i];
    const b = rows[j];
    return rank.get(a.port)! - rank.get(b.port)! || (a.vlan ?? 0) - (b.vlan ?? 0) || i - j;
  });
  return order.map((i) => {
    const row = rows[i];
    return {
      row,
      port: row.port.toLowerCase(),
      mac: row.mac.toLowerCase(),
      vlan: row.vlan == null ? '' : String(row.vlan),
    };
  });
}

export function shownMacRows(
  sorted: readonly SortedMacRow[],
  filter: string,
  hideOwn: boolean,
  ipByMac: IpByMac,
): MacEntry[] {
  const needle = filter.trim().toLowerCase();
  const out: MacEntry[] = [];
  for (const s of sorted) {
    if (hideOwn && isOwnMac(s.row)) continue;
    if (
      needle !== '' &&
      !(
        s.port.includes(needle) ||
        s.mac.includes(needle) ||
        (ipByMac.get(s.row.mac) ?? '').toLowerCase().includes(needle) ||
        s.vlan.includes(needle)
      )
    )
      continue;
    out.push(s.row);
  }
  return out;
}
