import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  addPool,
  addVlan,
  configJson,
  defaultConfig,
  deletePool,
  ImportError,
  importConfigText,
  normalizeConfig,
  qosDescription,
  sendQuestion,
  setAccess,
  setDhcpServer,
  setQosPreset,
  type NetConfig,
  type Vlan,
} from './config';

const withVlans = (vlans: Vlan[]): NetConfig => ({ ...defaultConfig(), vlans });

describe('defaultConfig', () => {
  it('holds its keys in the document order', () => {
    const doc = defaultConfig();
    expect(Object.keys(doc)).toEqual(['schema', 'device', 'global', 'vlans', 'routes', 'qos', 'portProfiles', 'ports']);
    expect(Object.keys(doc.global)).toEqual(['greenEthernet', 'smartport', 'igmpSnooping', 'saveToStartup']);
    expect(JSON.parse(configJson(doc))).toEqual({
      schema: 'network-tool/config@1',
      device: {},
      global: { greenEthernet: false, smartport: false, igmpSnooping: true, saveToStartup: true },
      vlans: [],
      routes: [],
      qos: { profile: 'default', dscpToQueue: {} },
      portProfiles: {},
      ports: [],
    });
  });
});

describe('normalizeConfig', () => {
  it('fills missing sections and keeps unknown keys in the file order', () => {
    const doc = normalizeConfig({ schema: 'old@0', extra: { a: 1 }, access: { ssh: true } });
    expect(doc.global).toEqual({});
    expect(doc.vlans).toEqual([]);
    expect(doc.qos).toEqual({ profile: 'default', dscpToQueue: {} });
    expect(Object.keys(doc)).toEqual([
      'schema', 'device', 'global', 'vlans', 'routes', 'qos', 'portProfiles', 'ports', 'extra', 'access',
    ]);
    const out = configJson(doc);
    expect(JSON.parse(out).schema).toBe('network-tool/config@1');
    expect(JSON.parse(out).extra).toEqual({ a: 1 });
    expect(out.endsWith('}\n')).toBe(true);
  });

  it('keeps a dhcp section without pools as one with none', () => {
    expect(normalizeConfig({ dhcp: { server: true } }).dhcp).toEqual({ server: true });
  });

  it.each([
    ['an array', [1, 2]],
    ['a string', 'abc'],
    ['null', null],
    ['a list for global', { global: [true] }],
    ['an object for vlans', { vlans: { id: 10 } }],
    ['a VLAN given as an array', { vlans: [[10]] }],
    ['a port row without a range', { ports: [{ profile: 'x' }] }],
    ['a profile given as an array', { portProfiles: { a: ['access'] } }],
    ['pools that are not a list', { dhcp: { pools: {} } }],
    ['DNS that is a text', { dhcp: { pools: [{ name: 'a', dns: '8.8.8.8' }] } }],
    ['qos as a number', { qos: 3 }],
  ])('refuses %s', (_, parsed) => {
    expect(() => normalizeConfig(parsed)).toThrow();
  });

  // Each value the form shows in a control must have that control's type.
  it.each([
    [{ device: { hostname: { a: 1 } } }, '`device.hostname` must be a text.'],
    [{ global: { ipRouting: 'yes' } }, '`global.ipRouting` must be true or false.'],
    [{ global: { defaultGateway: 10 } }, '`global.defaultGateway` must be a text.'],
    [{ vlans: [{ id: 10 }, { id: '20' }] }, '`vlans[1].id` must be a number.'],
    [{ vlans: [{ id: 10, name: ['a'] }] }, '`vlans[0].name` must be a text.'],
    [{ vlans: [{ id: 10, igmp: { querier: 1 } }] }, '`vlans[0].igmp.querier` must be true or false.'],
    [{ vlans: [{ id: 10, remove: 'true' }] }, '`vlans[0].remove` must be true or false.'],
    [{ qos: { profile: 5 } }, '`qos.profile` must be a text.'],
    [{ portProfiles: { a: { vlan: '10' } } }, '`portProfiles.a.vlan` must be a number.'],
    [{ portProfiles: { a: { tagged: ['10'] } } }, '`portProfiles.a.tagged` must be a list of numbers.'],
    [{ portProfiles: { a: { mode: true } } }, '`portProfiles.a.mode` must be a text, or an object with one key set to null.'],
    [{ ports: [{ range: '1', description: 3 }] }, '`ports[0].description` must be a text.'],
    [{ ports: [{ range: '1', shutdown: 'no' }] }, '`ports[0].shutdown` must be true or false.'],
    [{ ports: [{ range: '1', profile: {} }] }, '`ports[0].profile` must be a text.'],
    [{ dhcp: { server: 'on' } }, '`dhcp.server` must be true or false.'],
    [{ dhcp: { pools: [{ name: 'a', dns: ['8.8.8.8', 1] }] } }, '`dhcp.pools[0].dns` must be a list of texts.'],
    [{ dhcp: { pools: [{ name: 'a', leaseDays: '7' }] } }, '`dhcp.pools[0].leaseDays` must be a number.'],
    [{ dhcp: { pools: [{ name: 7 }] } }, '`dhcp.pools[0].name` must be a text.'],
    [{ access: { ssh: 'off' } }, '`access.ssh` must be true or false.'],
  ])('refuses %j naming the key', (parsed, message) => {
    expect(() => normalizeConfig(parsed)).toThrow(message);
  });

  it('takes null as an absent value and keeps keys that have no control', () => {
    const doc = normalizeConfig({
      device: { hostname: null, model: { any: 1 } },
      vlans: [{ id: 10, name: null, igmp: { querierAddress: 5 } }],
      dhcp: { pools: [{ name: 'a', domain: 3, gateway: null }] },
    });
    expect(doc.device).toEqual({ model: { any: 1 } });
    expect(doc.vlans).toEqual([{ id: 10, igmp: { querierAddress: 5 } }]);
    expect(doc.dhcp).toEqual({ pools: [{ name: 'a', domain: 3 }] });
  });

  // Documents the backend reads too (tests/config/import_documents_test.cpp):
  // where it refuses null or a mode's shape, the import refuses it rather
  // than reading it as absent and exporting a changed document; where it
  // takes null as absent or a mode as a one-key object, the import takes it
  // and exports what means the same to the backend.
  const documents = JSON.parse(
    readFileSync(resolve(process.cwd(), '../tests/config/import_documents.json'), 'utf8'),
  ) as {
    refused: { document: unknown; import: string }[];
    unreadable: { text: string; import: string }[];
    taken: { document: unknown; export: unknown }[];
  };

  it.each(documents.refused.map((c) => [c.document, c.import]))('refuses %j as the backend does', (parsed, message) => {
    expect(() => normalizeConfig(parsed)).toThrow(new ImportError(message as string));
  });

  // A number past the double range and half a surrogate pair, which
  // JSON.parse reads and the backend's reader refuses.
  it.each(documents.unreadable.map((c) => [c.text, c.import]))('refuses %s, which the backend cannot read', (text, message) => {
    expect(() => importConfigText(text)).toThrow(new ImportError(message));
  });

  // Beside them, what both read alike: the largest double, an underflow to
  // zero, a whole surrogate pair in a value and in a key.
  it('takes numbers within the double range and whole surrogate pairs', () => {
    const doc = importConfigText(
      '{"dhcp": {"pools": [{"name": "p\\ud83c\\udfa4", "leaseDays": 1.7976931348623157e308}, {"name": "q", "leaseDays": -1e-400}]},' +
        ' "portProfiles": {"\\ud83c\\udfa4": {"vlan": -1.7976931348623157e308}}}',
    );
    expect(doc.dhcp!.pools).toEqual([
      { name: 'p🎤', leaseDays: Number.MAX_VALUE },
      { name: 'q', leaseDays: -0 },
    ]);
    expect([...doc.portProfiles]).toEqual([['🎤', { vlan: -Number.MAX_VALUE }]]);
  });

  it.each(documents.taken.map((c) => [c.document, c.export]))('takes %j as the backend does', (parsed, exported) => {
    expect(JSON.parse(configJson(importConfigText(JSON.stringify(parsed))))).toEqual(exported);
  });

  it('refuses text that is not JSON', () => {
    expect(() => importConfigText('{"vlans": [')).toThrow();
  });
});

describe('export', () => {
  it('writes the Audinate map in ascending DSCP order', () => {
    const doc = defaultConfig();
    setQosPreset(doc, 'audinate');
    expect(configJson(doc)).toContain(
      '"qos": {\n    "trust": "dscp",\n    "profile": "audinate",\n    "dscpToQueue": {\n' +
        '      "0": 1,\n      "8": 1,\n      "46": 3,\n      "56": 4\n    }\n  }',
    );
    setQosPreset(doc, 'default');
    expect(doc.qos).toEqual({ profile: 'default', dscpToQueue: {} });
  });

  it('keeps the profile order, number-like names included', () => {
    const doc = defaultConfig();
    doc.portProfiles.set('trunk', { mode: 'trunk' });
    doc.portProfiles.set('10', { mode: 'access', vlan: 10 });
    expect(configJson(doc).indexOf('"trunk": {')).toBeLessThan(configJson(doc).indexOf('"10": {'));
    expect(configJson(importConfigText(configJson(doc)))).toBe(configJson(doc));
  });

  it('reads the profile order as the file writes it', () => {
    const text =
      '{"x": {"5": {"a": 1}}, "portProfiles": {"b\\"q": {"10": 1}, "20": {}, "a": {"notes": [{"7": 1}]}}, "ports": []}';
    expect([...importConfigText(text).portProfiles.keys()]).toEqual(['b"q', '20', 'a']);
  });
});

describe('QoS descriptions', () => {
  it.each([
    ['default', "Leave the switch's factory QoS settings unchanged."],
    ['shure', "Shure networked audio (Dante-based) recommendations. (Values still to be checked against the manufacturer's current guide.)"],
    ['house-mix', 'Custom mapping from the imported file.'],
  ])('%s', (id, want) => {
    expect(qosDescription(id)).toBe(want);
  });
});

describe('addVlan', () => {
  it.each([
    [[], 10],
    [[10, 30], 20],
    [[10, 20, 30], 40],
  ])('with %j adds %d', (ids, want) => {
    const doc = withVlans(ids.map((id) => ({ id })));
    addVlan(doc);
    expect(doc.vlans.at(-1)).toEqual({ id: want, name: '', igmp: { snooping: true, querier: false } });
  });
});

describe('addPool', () => {
  it.each([
    [[{ id: 20, name: ' Dante  Primary ', ip: '10.10.20.1/24' }], { name: 'Dante-Primary', network: '10.10.20.0/24', gateway: '10.10.20.1' }],
    [[{ id: 20, name: 'Dante', ip: '10.10.20.1/23' }], { name: 'Dante', network: '' }],
    [[{ id: 10, remove: true, ip: '10.0.0.1/24' }, { id: 20, ip: '10.0.2.1/24' }], { name: 'pool1', network: '10.0.2.0/24', gateway: '10.0.2.1' }],
    [[], { name: 'pool1', network: '' }],
  ])('from %j', (vlans, want) => {
    const doc = withVlans(vlans);
    addPool(doc);
    expect(doc.dhcp).toEqual({ pools: [want] });
  });

  it('numbers after the pools already there', () => {
    const doc = defaultConfig();
    doc.dhcp = { server: true, pools: [{ name: 'pool1' }, { name: 'pool3' }] };
    addPool(doc);
    addPool(doc);
    expect(doc.dhcp.pools!.map((p) => p.name)).toEqual(['pool1', 'pool3', 'pool2', 'pool4']);
  });

  it('drops the section with its last pool unless the server is set', () => {
    const doc = defaultConfig();
    addPool(doc);
    deletePool(doc, 0);
    expect(doc.dhcp).toBeUndefined();
    setDhcpServer(doc, false);
    addPool(doc);
    deletePool(doc, 0);
    expect(doc.dhcp).toEqual({ server: false, pools: [] });
    setDhcpServer(doc, undefined);
    expect(doc.dhcp).toBeUndefined();
  });
});

describe('setAccess', () => {
  it('removes the section when every key is gone', () => {
    const doc = defaultConfig();
    setAccess(doc, 'ssh', false);
    setAccess(doc, 'http', true);
    expect(doc.access).toEqual({ ssh: false, http: true });
    setAccess(doc, 'ssh', undefined);
    setAccess(doc, 'http', undefined);
    expect('access' in doc).toBe(false);
  });
});

describe('sendQuestion', () => {
  const lines = ['! a comment', 'hostname a', '! another', 'vlan database', 'vlan 10', 'exit', 'ip routing'];
  const ssh = ' If it drops before the save, the change is lost at the next reboot.';
  it.each([
    ['serial, no save', [], undefined, 'serial', false, 'Send 5 commands to core?'],
    ['saving', [], undefined, 'serial', true, 'Send 5 commands to core? The result is saved to the startup config.'],
    [
      'an address over the network',
      [{ id: 10, ip: '10.0.0.1/24' }],
      undefined,
      'telnet',
      false,
      'Send 5 commands to core?\n\nYou are connected over the network and this changes VLAN IP addresses. If it changes the address you are connected to, the session will drop.',
    ],
    ['an address over serial', [{ id: 10, remove: true }], undefined, 'serial', false, 'Send 5 commands to core?'],
    [
      'SSH turned off while saving',
      [],
      { ssh: false },
      'ssh',
      true,
      'Send 5 commands to core? The result is saved to the startup config.\n\nYou are connected over SSH and this turns it off. The switch may drop this session, and you will have to reconnect another way.' + ssh,
    ],
    [
      'telnet turned off',
      [],
      { telnet: false, ssh: false },
      'telnet',
      false,
      'Send 5 commands to core?\n\nYou are connected over telnet and this turns it off. The switch may drop this session, and you will have to reconnect another way.',
    ],
  ] as const)('%s', (_, vlans, access, kind, save, want) => {
    const doc = withVlans([...vlans]);
    if (access) doc.access = { ...access };
    expect(sendQuestion(doc, lines, 'core', kind, save)).toEqual({ count: 5, question: want });
  });
});
