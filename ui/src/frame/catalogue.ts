import type { Dialect } from '../bridge';

export interface DeviceModel {
  id: string;
  label: string;
  // Empty for models without a usable CLI.
  dialects: Dialect[];
  supported: boolean;
  note?: string;
}

export interface Vendor {
  id: string;
  label: string;
  models: DeviceModel[];
}

export const DeviceCatalogue: Vendor[] = [
  {
    id: 'cisco',
    label: 'Cisco',
    models: [
      { id: 'c1300', label: 'Catalyst 1300', dialects: ['cisco-cbs'], supported: true },
      {
        id: 'c1200',
        label: 'Catalyst 1200',
        dialects: ['cisco-cbs'],
        supported: true,
        note: 'Reduced L3 feature set',
      },
      { id: 'cbs350', label: 'CBS350 / CBS350X', dialects: ['cisco-cbs'], supported: true },
      { id: 'sg350', label: 'SG350 / SG350X / SG550X', dialects: ['cisco-cbs'], supported: true },
      {
        id: 'cbs250',
        label: 'CBS250 / SG250',
        dialects: ['cisco-cbs-lite'],
        supported: true,
        note: 'Static routing only',
      },
      {
        id: 'sg300',
        label: 'SG300',
        dialects: ['cisco-sg300'],
        supported: true,
        note: 'L3 mode needs a reboot',
      },
    ],
  },
  {
    id: 'aruba',
    label: 'Aruba',
    models: [
      {
        id: 'aos-s',
        label: '2530 / 2540 / 2930F / 2930M / 3810',
        dialects: ['aruba-aos-s'],
        supported: true,
      },
      {
        id: 'aos-cx',
        label: 'CX 6000 / 6100 / 6200 / 6300 / 6400',
        dialects: ['aruba-aos-cx'],
        supported: true,
      },
      {
        id: 'instant-on',
        label: 'Instant On 1930 / 1960',
        dialects: [],
        supported: false,
        note: 'Web/cloud managed only',
      },
    ],
  },
  {
    id: 'netgear',
    label: 'Netgear',
    models: [
      { id: 'm4250', label: 'M4250 (AV Line)', dialects: ['netgear-fastpath'], supported: true },
      { id: 'm4300', label: 'M4300', dialects: ['netgear-fastpath'], supported: true },
      { id: 'm4350', label: 'M4350 (AV Line)', dialects: ['netgear-fastpath'], supported: true },
      {
        id: 'smart',
        label: 'GS7xx Smart / Insight',
        dialects: [],
        supported: false,
        note: 'No usable CLI',
      },
    ],
  },
  {
    id: 'extreme',
    label: 'Extreme',
    models: [
      {
        id: 'x-series',
        label: 'X440-G2 / X460-G2 / X465 / X590',
        dialects: ['extreme-exos'],
        supported: true,
      },
      {
        id: 'universal',
        label: '5320 / 5420 / 5520 / 5720 (Universal)',
        dialects: ['extreme-exos', 'extreme-voss'],
        supported: true,
      },
      { id: 'vsp', label: 'VSP 4900 / 7400', dialects: ['extreme-voss'], supported: true },
    ],
  },
  {
    id: 'ubiquiti',
    label: 'Ubiquiti',
    models: [
      {
        id: 'edgeswitch',
        label: 'EdgeSwitch / EdgeSwitch XP',
        dialects: ['ubiquiti-edgeswitch'],
        supported: true,
      },
      {
        id: 'unifi',
        label: 'UniFi US / USW Pro / USW Enterprise',
        dialects: ['ubiquiti-unifi'],
        supported: true,
        note: 'Read only: the UniFi controller owns the config',
      },
      {
        id: 'unifi-lite',
        label: 'UniFi USW Lite / Flex / Ultra',
        dialects: [],
        supported: false,
        note: 'No switch CLI',
      },
    ],
  },
];

export const dialectLabels: Record<Dialect, string> = {
  'cisco-cbs': 'Cisco Business (C1300 / CBS350 / SG350)',
  'cisco-cbs-lite': 'Cisco Business Smart (CBS250 / SG250)',
  'cisco-sg300': 'Cisco SG300 (legacy)',
  'aruba-aos-s': 'ArubaOS-Switch (AOS-S)',
  'aruba-aos-cx': 'ArubaOS-CX',
  'netgear-fastpath': 'Netgear M4xxx CLI',
  'extreme-exos': 'Switch Engine (EXOS)',
  'extreme-voss': 'Fabric Engine (VOSS)',
  'ubiquiti-edgeswitch': 'EdgeSwitch CLI',
  'ubiquiti-unifi': 'UniFi switch CLI (over SSH)',
};

export const defaultBaud: Record<Dialect, number> = {
  'cisco-cbs': 115200,
  'cisco-cbs-lite': 115200,
  'cisco-sg300': 115200,
  'aruba-aos-s': 9600,
  'aruba-aos-cx': 115200,
  'netgear-fastpath': 115200,
  'extreme-exos': 9600,
  'extreme-voss': 9600,
  'ubiquiti-edgeswitch': 115200,
  'ubiquiti-unifi': 115200,
};
