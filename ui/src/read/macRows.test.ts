import { describe, expect, it } from 'vitest';
import type { MacEntry } from '../bridge';
import { MacFilter, mergeIps, rowIps, sortMacRows } from './macRows';

const row = (port: string, vlan: number | null, mac: string, kind = 'dynamic'): MacEntry => ({
  port,
  vlan,
  mac,
  kind,
});

const shown = (
  rows: MacEntry[],
  filter = '',
  hideOwn = false,
  ips: Map<string, string> = new Map(),
) => {
  const sorted = sortMacRows(rows);
  return new MacFilter(sorted, rowIps(sorted, ips), hideOwn).shown(filter);
};

describe('shown MAC rows', () => {
  it('hides the switch own entries when asked', () => {
    const rows = [
      row('gi1', 1, '00:00:00:00:00:01'),
      row('gi2', 1, '00:00:00:00:00:02', 'cpu'),
      row('gi3', 1, '00:00:00:00:00:03', 'self'),
      row('gi4', 1, '00:00:00:00:00:04', 'management'),
      row('0', 1, '00:00:00:00:00:05'),
      row('gi6', 1, '00:00:00:00:00:06', 'static'),
    ];
    expect(shown(rows, '', true).map((r) => r.port)).toEqual(['gi1', 'gi6']);
    expect(shown(rows, '', false)).toHaveLength(6);
  });

  it.each([
    ['by the resolved IP', '10.10', ['gi2']],
    ['by VLAN and any text holding the digits', '20', ['gi1/0/20', 'gi2', 'gi3']],
    ['by port, ignoring case and blanks', '  GI1/0/2 ', ['gi1/0/20']],
    ['by MAC', 'AA:BB', ['gi4']],
    ['with nothing matching', 'zz', []],
    ['with an empty filter', '   ', ['gi1/0/20', 'gi2', 'gi3', 'gi4']],
  ])('filters %s', (_, filter, ports) => {
    const rows = [
      row('gi2', 5, '00:00:00:00:00:02'),
      row('gi3', 20, '00:00:00:00:00:03'),
      row('gi4', null, 'aa:bb:cc:00:00:04'),
      row('gi1/0/20', 7, '00:00:00:00:00:01'),
    ];
    const ips = new Map([['00:00:00:00:00:02', '10.10.20.5']]);
    expect(shown(rows, filter, false, ips).map((r) => r.port)).toEqual(ports);
  });

  it('sorts ports naturally, then by VLAN with a missing one first, keeping ties in order', () => {
    const rows = [
      row('gi1/0/2', 10, 'a'),
      row('gi1/0/10', 1, 'b'),
      row('gi1/0/1', 20, 'c'),
      row('gi1/0/1', null, 'd'),
      row('Gi1/0/1', 5, 'e'),
      row('gi1/0/1', 20, 'f'),
      row('gi1/0/1', 0 as number, 'g'),
    ];
    expect(shown(rows).map((r) => r.mac)).toEqual(['d', 'g', 'e', 'c', 'f', 'a', 'b']);
  });

  it('gives the same rows key by key as for each text afresh', () => {
    const rows = Array.from({ length: 300 }, (_, i) =>
      row(`gi${1 + (i % 3)}/0/${i % 17}`, i % 5 === 0 ? null : 1 + (i % 40), `00:00:00:00:${(i >> 8) % 10}${i % 10}:${i % 7}a`, i % 11 ? 'dynamic' : 'cpu'),
    );
    const ips = new Map(rows.filter((_, i) => i % 4 === 0).map((r, i) => [r.mac, `10.1.${i % 3}.${i}`]));
    const sorted = sortMacRows(rows);
    const typing = new MacFilter(sorted, rowIps(sorted, ips), true);
    for (const text of ['g', 'gi', 'gi2', 'gi2/0/1', 'gi2/0/', 'gi2', '1', '10', '10.1', '10.1.2', '', ' 3a ', '3', '7a']) {
      expect(typing.shown(text)).toEqual(shown(rows, text, true, ips));
    }
    expect(shown(rows, '10.1.2', true, ips).length).toBeGreaterThan(0);
  });

  it('merges IPs with the later entry winning and other MACs kept', () => {
    const before = new Map([['m1', '10.0.0.1'], ['m2', '10.0.0.2']]);
    const after = mergeIps(before, [
      { ip: '10.0.0.9', mac: 'm2', vlan: null, interface: '' },
      { ip: '10.0.0.3', mac: 'm3', vlan: 1, interface: '' },
      { ip: '10.0.0.8', mac: 'm2', vlan: null, interface: '' },
    ]);
    expect([...after]).toEqual([['m1', '10.0.0.1'], ['m2', '10.0.0.8'], ['m3', '10.0.0.3']]);
    expect(before.get('m2')).toBe('10.0.0.2');
  });
});
