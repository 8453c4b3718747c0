import { describe, expect, it } from 'vitest';
import { exportName, macTableCsv, multicastCsv, querierCsv } from './exports';

describe('exports', () => {
  it('writes the MAC rows as shown, with an empty cell for a missing VLAN or IP', () => {
    const csv = macTableCsv(
      [
        { port: 'gi1/0/1', vlan: 10, mac: '00:11:22:33:44:55', kind: 'dynamic' },
        { port: 'gi1/0/2', vlan: null, mac: '00:11:22:33:44:66', kind: '' },
      ],
      new Map([['00:11:22:33:44:55', '10.0.0.5']]),
    );
    expect(csv).toBe(
      'Port,VLAN,MAC Address,IP Address,Type\r\n' +
        'gi1/0/1,10,00:11:22:33:44:55,10.0.0.5,dynamic\r\n' +
        'gi1/0/2,,00:11:22:33:44:66,,\r\n',
    );
  });

  it('writes multicast groups with the guess and the ports joined by blanks', () => {
    expect(
      multicastCsv([
        { vlan: 1, group: '239.255.255.250', ports: ['gi1/0/3', 'gi1/0/4'] },
        { vlan: null, group: '(239.1.1.1)', ports: [] },
      ]),
    ).toBe(
      'VLAN,Group,Probably,Ports\r\n' +
        '1,239.255.255.250,SSDP / UPnP / WS-Discovery (incl. Q-SYS PTZ-IP cameras),gi1/0/3 gi1/0/4\r\n' +
        ',(239.1.1.1),,\r\n',
    );
  });

  it('writes the querier table as it came', () => {
    expect(
      querierCsv({
        command: 'show ip igmp snooping interface <vlan>',
        raw: 'x',
        headers: ['VLAN', 'Querier'],
        rows: [['1', 'enabled, v2']],
      }),
    ).toBe('VLAN,Querier\r\n1,"enabled, v2"\r\n');
  });

  it('names files from the stem, the kind and the stamp', () => {
    expect(exportName('core-sw1', 'mac-table', '20260203-0905', 'csv')).toBe(
      'core-sw1_mac-table_20260203-0905.csv',
    );
  });
});
