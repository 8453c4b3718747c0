import type { MacEntry, MulticastEntry, ShowTable } from '../bridge';
import { toCsv } from '../lib';
import { guessMulticastGroup } from './multicast';
import type { IpByMac } from './macRows';

export function macTableCsv(shown: readonly MacEntry[], ipByMac: IpByMac): string {
  return toCsv(
    ['Port', 'VLAN', 'MAC Address', 'IP Address', 'Type'],
    shown.map((r) => [r.port, r.vlan, r.mac, ipByMac.get(r.mac) ?? '', r.kind]),
  );
}

export function multicastCsv(rows: readonly MulticastEntry[]): string {
  return toCsv(
    ['VLAN', 'Group', 'Probably', 'Ports'],
    rows.map((r) => [r.vlan, r.group, guessMulticastGroup(r.group), r.ports.join(' ')]),
  );
}

export function querierCsv(table: ShowTable): string {
  return toCsv(table.headers, table.rows);
}

// "{stem}_{what}_{stamp}.{ext}"
export function exportName(stem: string, what: string, stamp: string, ext: string): string {
  return `${stem}_${what}_${stamp}.${ext}`;
}
