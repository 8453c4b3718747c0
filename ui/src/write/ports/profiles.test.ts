import { describe, expect, it } from 'vitest';
import type { PortConfigEntry, PortConfigResult } from '../../bridge';
import { defaultConfig, type NetConfig } from '../config';
import {
  addPortRow,
  addProfile,
  assignRow,
  clickPort,
  deleteProfile,
  importPortConfig,
  profileColor,
  profileFromPort,
  profileNameFor,
  renameProfile,
  sameProfile,
  setProfileMode,
} from './profiles';

const port = (name: string, more: Partial<PortConfigEntry> = {}): PortConfigEntry => ({
  name,
  qosTrust: false,
  shutdown: false,
  ...more,
});

describe('profileFromPort', () => {
  it.each([
    ['an access port', { mode: 'access', vlan: 20 }, { mode: 'access', vlan: 20 }],
    ['a VLAN without a mode', { vlan: 20, qosTrust: true }, { mode: 'access', vlan: 20, qosTrust: true }],
    ['access without a VLAN', { mode: 'access' }, { mode: 'access', vlan: 1 }],
    ['a trunk', { mode: 'trunk', nativeVlan: 1, tagged: [20, 10] }, { mode: 'trunk', nativeVlan: 1, tagged: [10, 20] }],
    ['a general port', { mode: 'general', tagged: [5] }, { mode: 'trunk', tagged: [5] }],
    ['QoS trust alone', { qosTrust: true }, { qosTrust: true }],
    ['nothing', { description: 'x' }, null],
  ])('%s', (_, entry, want) => {
    const got = profileFromPort(port('gi1/0/1', entry as Partial<PortConfigEntry>));
    expect(got).toEqual(want);
    if (got) expect(Object.keys(got)).toEqual(Object.keys(want!));
  });
});

describe('sameProfile', () => {
  it.each([
    [{ mode: 'access', vlan: 20 }, { mode: 'access', vlan: 20, qosTrust: false }, true],
    [{ mode: 'trunk', tagged: [20, 10, 10] }, { mode: 'trunk', tagged: [10, 20] }, true],
    [{ mode: 'trunk' }, { mode: 'trunk', tagged: [] }, true],
    [{ mode: 'access', vlan: 20 }, { mode: 'access', vlan: 20, qosTrust: true }, false],
    [{ vlan: 20 }, { mode: 'access', vlan: 20 }, false],
    [{ mode: 'trunk', nativeVlan: 1 }, { mode: 'trunk' }, false],
  ] as const)('%j and %j', (a, b, want) => {
    expect(sameProfile({ ...a, tagged: 'tagged' in a ? [...a.tagged] : undefined }, { ...b, tagged: 'tagged' in b ? [...b.tagged] : undefined })).toBe(want);
  });
});

describe('profileNameFor', () => {
  const names = { '20': ' Dante  Primary ', '30': '  ' };
  it.each([
    [{ mode: 'trunk' as const, nativeVlan: 20 }, 'trunk'],
    [{ mode: 'access' as const, vlan: 20 }, 'dante-primary'],
    [{ mode: 'access' as const, vlan: 30 }, 'vlan30'],
    [{ mode: 'access' as const, vlan: 40 }, 'vlan40'],
    [{ qosTrust: true }, 'qos-trust'],
  ])('%j', (settings, want) => {
    expect(profileNameFor(settings, names)).toBe(want);
  });
});

describe('importPortConfig', () => {
  const sorted = ['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/4', 'gi1/0/5', 'gi1/0/6', 'gi1/0/10', 'te1/0/1'];
  const result: PortConfigResult = {
    names: sorted,
    // In the order the running configuration names them, not port order.
    ports: [
      port('te1/0/1', { mode: 'trunk', nativeVlan: 1, tagged: [20, 10] }),
      port('gi1/0/1', { mode: 'access', vlan: 20 }),
      port('gi1/0/2', { mode: 'access', vlan: 20 }),
      port('gi1/0/3', { mode: 'access', vlan: 20, qosTrust: true }),
      port('gi1/0/4', { mode: 'access', vlan: 20, description: 'Stage box' }),
      port('gi1/0/5'),
      port('gi1/0/6', { shutdown: true }),
      port('gi1/0/10', { mode: 'general', nativeVlan: 1, tagged: [10, 20] }),
      port('gi1/0/9'),
    ],
    vlanNames: { '20': 'Dante Primary' },
  };

  it('makes one profile per setup and one row per group, in port order', () => {
    const doc = defaultConfig();
    doc.ports = [{ range: '1-8', profile: 'old' }];
    importPortConfig(doc, result, sorted);
    expect([...doc.portProfiles]).toEqual([
      ['trunk', { mode: 'trunk', nativeVlan: 1, tagged: [10, 20] }],
      ['dante-primary', { mode: 'access', vlan: 20 }],
      ['dante-primary-2', { mode: 'access', vlan: 20, qosTrust: true }],
    ]);
    expect(doc.ports).toEqual([
      { range: 'gi1/0/1-2', profile: 'dante-primary' },
      { range: 'gi1/0/3', profile: 'dante-primary-2' },
      { range: 'gi1/0/4', profile: 'dante-primary', description: 'Stage box' },
      { range: 'gi1/0/6', shutdown: true },
      { range: 'gi1/0/10,te1/0/1', profile: 'trunk' },
    ]);
  });

  it('reuses the profiles of an earlier load', () => {
    const doc = defaultConfig();
    importPortConfig(doc, result, sorted);
    const first = structuredClone(doc);
    importPortConfig(doc, result, sorted);
    expect(doc).toEqual(first);
  });
});

describe('profile editing', () => {
  const withProfiles = (...names: string[]): NetConfig => {
    const doc = defaultConfig();
    for (const n of names) doc.portProfiles.set(n, { mode: 'access', vlan: 1 });
    doc.ports = [{ range: '1', profile: 'a' }, { range: '2', profile: 'b' }, { range: '3' }];
    return doc;
  };

  it.each([
    ['Dante Secondary', 'Dante-Secondary', ['Dante-Secondary', 'b', 'c']],
    ['  10 ', '10', ['10', 'b', 'c']],
    ['b', null, ['a', 'b', 'c']],
    ['a', null, ['a', 'b', 'c']],
    ['   ', null, ['a', 'b', 'c']],
  ])('renaming a to %j', (to, stored, order) => {
    const doc = withProfiles('a', 'b', 'c');
    expect(renameProfile(doc, 'a', to)).toBe(stored);
    expect([...doc.portProfiles.keys()]).toEqual(order);
    expect(doc.ports[0].profile).toBe(stored ?? 'a');
    expect(doc.ports[1].profile).toBe('b');
  });

  it('deletes a profile from its rows', () => {
    const doc = withProfiles('a', 'b');
    deleteProfile(doc, 'a');
    expect(doc.ports).toEqual([{ range: '1' }, { range: '2', profile: 'b' }, { range: '3' }]);
  });

  it('names new profiles after the count and gives them the first VLAN', () => {
    const doc = withProfiles('profile2');
    addProfile(doc);
    doc.vlans = [{ id: 30 }, { id: 10 }];
    addProfile(doc);
    expect([...doc.portProfiles]).toEqual([
      ['profile2', { mode: 'access', vlan: 1 }],
      ['profile3', { mode: 'access', vlan: 1 }],
      ['profile4', { mode: 'access', vlan: 30 }],
    ]);
  });

  it('switches modes', () => {
    const s = { mode: 'trunk' as const, nativeVlan: 5, tagged: [10] };
    setProfileMode(s, 'access');
    expect(s).toEqual({ mode: 'access', vlan: 1 });
    setProfileMode(s, 'trunk');
    expect(s).toEqual({ mode: 'trunk', nativeVlan: 1 });
  });

  it('colours by position and falls back to grey', () => {
    const doc = withProfiles(...'abcdefghi'.split(''));
    expect(['a', 'b', 'i', 'zz', undefined].map((p) => profileColor([...doc.portProfiles.keys()], p))).toEqual([
      '#1f6feb', '#2e7d32', '#1f6feb', '#78828f', '#78828f',
    ]);
  });

  it('adds port rows with the first profile', () => {
    const doc = withProfiles();
    addPortRow(doc);
    doc.portProfiles.set('x', {});
    addPortRow(doc);
    expect(doc.ports.slice(3)).toEqual([{ range: '' }, { range: '', profile: 'x' }]);
  });
});

describe('port buttons', () => {
  const sorted = Array.from({ length: 10 }, (_, i) => `gi1/0/${i + 1}`);
  it('selects ranges with shift and toggles without', () => {
    let sel = clickPort([], sorted, 'gi1/0/3', false);
    sel = clickPort(sel, sorted, 'gi1/0/8', true);
    expect([...sel].sort()).toEqual(sorted.slice(2, 8).sort());
    sel = clickPort(sel, sorted, 'gi1/0/1', true);
    expect(new Set(sel)).toEqual(new Set(sorted.slice(0, 8)));
    sel = clickPort(sel, sorted, 'gi1/0/5', false);
    expect(sel).not.toContain('gi1/0/5');
    expect(clickPort([], sorted, 'gi1/0/4', true)).toEqual(['gi1/0/4']);
  });

  it('assigns the selection in port order', () => {
    const sel = ['gi1/0/7', 'gi1/0/2', 'gi1/0/1', 'gi1/0/4', 'gi1/0/3'];
    expect(assignRow(sorted, sel, 'dante', '  Desk ')).toEqual({ range: 'gi1/0/1-4,gi1/0/7', profile: 'dante', description: 'Desk' });
    expect(assignRow(sorted, sel, '', ' ')).toEqual({ range: 'gi1/0/1-4,gi1/0/7' });
  });
});
