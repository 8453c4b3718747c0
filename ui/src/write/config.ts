// The configuration document as the form edits it. An absent key always
// means "leave the switch as it is", so most fields are optional.
//
// `portProfiles` is held as a Map: plain objects put integer-like keys
// ("10") first, which would move a profile when it is renamed to a number.

export type PortMode = 'access' | 'trunk';

export interface PortSettings {
  mode?: PortMode;
  vlan?: number;
  nativeVlan?: number;
  tagged?: number[];
  qosTrust?: boolean;
  description?: string;
  shutdown?: boolean;
}

export interface PortAssignment extends PortSettings {
  range: string;
  profile?: string;
}

export interface VlanIgmp {
  snooping?: boolean;
  querier?: boolean;
  querierAddress?: string;
  immediateLeave?: boolean;
}

export interface Vlan {
  id: number;
  name?: string;
  ip?: string;
  igmp?: VlanIgmp;
  remove?: boolean;
}

export interface DhcpPool {
  name: string;
  network?: string;
  start?: string;
  end?: string;
  gateway?: string;
  dns?: string[];
  domain?: string;
  leaseDays?: number;
  remove?: boolean;
}

export interface Dhcp {
  server?: boolean;
  pools?: DhcpPool[];
}

export interface Access {
  ssh?: boolean;
  telnet?: boolean;
  http?: boolean;
  https?: boolean;
}

export interface Qos {
  trust?: string;
  profile?: string;
  dscpToQueue?: Record<string, number>;
}

export interface Global {
  ipRouting?: boolean;
  greenEthernet?: boolean;
  smartport?: boolean;
  igmpSnooping?: boolean;
  jumboFrames?: boolean;
  defaultGateway?: string;
  saveToStartup?: boolean;
}

export interface Device {
  hostname?: string;
  [key: string]: unknown;
}

export interface NetConfig {
  schema?: unknown;
  device: Device;
  global: Global;
  vlans: Vlan[];
  routes: unknown[];
  qos?: Qos;
  portProfiles: Map<string, PortSettings>;
  ports: PortAssignment[];
  dhcp?: Dhcp;
  access?: Access;
  [key: string]: unknown;
}

export const schemaId = 'network-tool/config@1';

export function defaultConfig(): NetConfig {
  return {
    schema: schemaId,
    device: {},
    global: { greenEthernet: false, smartport: false, igmpSnooping: true, saveToStartup: true },
    vlans: [],
    routes: [],
    qos: { profile: 'default', dscpToQueue: {} },
    portProfiles: new Map(),
    ports: [],
  };
}

export class ImportError extends Error {}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// The document's sections that the backend reads as plain records, lists
// and maps: a missing one is empty, a null one is refused as the backend
// refuses it.
function objectOrEmpty(v: unknown, key: string): Record<string, unknown> {
  if (v === undefined) return {};
  if (!isObject(v)) throw new ImportError(`\`${key}\` must be an object.`);
  return v;
}

function listOfObjects(v: unknown, key: string): Record<string, unknown>[] {
  if (v === undefined) return [];
  if (!Array.isArray(v) || !v.every(isObject)) {
    throw new ImportError(`\`${key}\` must be a list of objects.`);
  }
  return v;
}

// A record the backend reads as optional: null there is an absent one.
function optionalObject(parent: Record<string, unknown>, key: string, where: string) {
  const v = parent[key];
  if (v === null) delete parent[key];
  else if (v !== undefined && !isObject(v)) throw new ImportError(`\`${where}\` must be an object.`);
}

// A list or map inside a record, read by the backend as a plain one: null
// there is refused.
function listOrAbsent(parent: Record<string, unknown>, key: string, where: string) {
  const v = parent[key];
  if (v !== undefined && !Array.isArray(v)) throw new ImportError(`\`${where}\` must be a list.`);
}

function objectOrAbsent(parent: Record<string, unknown>, key: string, where: string) {
  const v = parent[key];
  if (v !== undefined && !isObject(v)) throw new ImportError(`\`${where}\` must be an object.`);
}

// The kind of value each control of the form edits.
type FieldType = 'text' | 'number' | 'flag' | 'texts' | 'numbers' | 'mode';

// A port mode is read by the backend as its id text or as an object whose
// one key is the id and whose value is null; the form holds the text.
const modeId = (v: unknown): string | undefined => {
  if (typeof v === 'string') return v;
  if (!isObject(v)) return undefined;
  const keys = Object.keys(v);
  return keys.length === 1 && v[keys[0]] === null ? keys[0] : undefined;
};

const fieldChecks: Record<FieldType, [(v: unknown) => boolean, string]> = {
  text: [(v) => typeof v === 'string', 'a text'],
  number: [(v) => typeof v === 'number', 'a number'],
  flag: [(v) => typeof v === 'boolean', 'true or false'],
  texts: [(v) => Array.isArray(v) && v.every((x) => typeof x === 'string'), 'a list of texts'],
  numbers: [(v) => Array.isArray(v) && v.every((x) => typeof x === 'number'), 'a list of numbers'],
  mode: [(v) => modeId(v) !== undefined, 'a text, or an object with one key set to null'],
};

// A field that the backend reads as a plain value rather than an optional
// one: null there is refused, not taken as absent.
interface NoNull {
  type: FieldType;
}
const noNull = (type: FieldType): NoNull => ({ type });
type FieldSpec = FieldType | NoNull;

const flags = (...keys: string[]) => Object.fromEntries(keys.map((k) => [k, 'flag'])) as Record<string, FieldSpec>;

const formFields = {
  device: { hostname: 'text' },
  global: {
    ...flags('ipRouting', 'greenEthernet', 'smartport', 'igmpSnooping', 'jumboFrames', 'saveToStartup'),
    defaultGateway: 'text',
  },
  vlan: { id: noNull('number'), name: 'text', ip: 'text', remove: noNull('flag') },
  igmp: flags('snooping', 'querier', 'immediateLeave'),
  qos: { profile: 'text' },
  profile: { mode: 'mode', vlan: 'number', nativeVlan: 'number', tagged: noNull('numbers'), qosTrust: 'flag' },
  row: { range: 'text', profile: 'text', description: 'text', shutdown: 'flag' },
  dhcp: flags('server'),
  pool: {
    name: noNull('text'),
    network: noNull('text'),
    start: 'text',
    end: 'text',
    gateway: 'text',
    dns: noNull('texts'),
    leaseDays: 'number',
    remove: noNull('flag'),
  },
  access: flags('ssh', 'telnet', 'http', 'https'),
} satisfies Record<string, Record<string, FieldSpec>>;

// A value the form's control could not show is refused, naming its key path
// (`where` ends in "."). Null is an absent value where the backend reads it
// so, and refused where the backend refuses it.
function checkFields(obj: Record<string, unknown>, fields: Record<string, FieldSpec>, where: string) {
  for (const [key, spec] of Object.entries(fields)) {
    const type = typeof spec === 'string' ? spec : spec.type;
    const v = obj[key];
    if (v === null && typeof spec === 'string') delete obj[key];
    else if (v !== undefined && !fieldChecks[type][0](v)) {
      throw new ImportError(`\`${where}${key}\` must be ${fieldChecks[type][1]}.`);
    } else if (type === 'mode' && v !== undefined) obj[key] = modeId(v);
  }
}

// Two things JSON.parse takes that the backend's reader refuses in the same
// file: a number past the double range (read as ±Infinity, which the form
// shows empty and Export writes as null) and a \u escape of half a surrogate
// pair (a lone surrogate, which no call to the backend can carry). Refused
// anywhere in the document, keys included, naming the key path.
const loneSurrogate = /\p{Cs}/u;
const shownKey = (key: string) =>
  key.replace(/\p{Cs}/gu, (c) => `\\u${c.charCodeAt(0).toString(16)}`);

function checkReadable(v: unknown, where: string) {
  if (typeof v === 'number' && !Number.isFinite(v)) {
    throw new ImportError(`\`${where}\` must be a number within the double range.`);
  }
  if (typeof v === 'string' && loneSurrogate.test(v)) {
    throw new ImportError(`\`${where}\` must be a text without a lone surrogate.`);
  }
  if (Array.isArray(v)) v.forEach((x, i) => checkReadable(x, `${where}[${i}]`));
  else if (isObject(v)) {
    for (const [key, x] of Object.entries(v)) {
      const at = (where === '' ? '' : `${where}.`) + shownKey(key);
      if (loneSurrogate.test(key)) {
        throw new ImportError(`The key \`${at}\` must be a text without a lone surrogate.`);
      }
      checkReadable(x, at);
    }
  }
}

// Turns a parsed file into a document the form can edit. Values are not
// checked (the preview reports them); shapes and types the form could not
// edit are refused, so that a bad file never breaks the form.
export function normalizeConfig(parsed: unknown): NetConfig {
  if (!isObject(parsed)) throw new ImportError('The file does not hold a JSON object.');
  checkReadable(parsed, '');
  const doc = defaultConfig();
  for (const [k, v] of Object.entries(parsed)) doc[k] = v;

  doc.device = objectOrEmpty(parsed.device, 'device');
  checkFields(doc.device, formFields.device, 'device.');
  doc.global = objectOrEmpty(parsed.global, 'global');
  checkFields(doc.global as never, formFields.global, 'global.');
  doc.routes = parsed.routes === undefined ? [] : (parsed.routes as unknown[]);
  if (!Array.isArray(doc.routes)) throw new ImportError('`routes` must be a list.');

  doc.vlans = listOfObjects(parsed.vlans, 'vlans') as unknown as Vlan[];
  doc.vlans.forEach((v, i) => {
    const vlan = v as unknown as Record<string, unknown>;
    checkFields(vlan, formFields.vlan, `vlans[${i}].`);
    optionalObject(vlan, 'igmp', `vlans[${i}].igmp`);
    if (isObject(vlan.igmp)) checkFields(vlan.igmp, formFields.igmp, `vlans[${i}].igmp.`);
  });

  const profiles = objectOrEmpty(parsed.portProfiles, 'portProfiles');
  doc.portProfiles = new Map();
  for (const [name, settings] of Object.entries(profiles)) {
    if (!isObject(settings)) throw new ImportError(`Port profile "${name}" must be an object.`);
    checkFields(settings, formFields.profile, `portProfiles.${name}.`);
    doc.portProfiles.set(name, settings as PortSettings);
  }

  doc.ports = listOfObjects(parsed.ports, 'ports') as unknown as PortAssignment[];
  doc.ports.forEach((row, i) => {
    if (typeof row.range !== 'string') throw new ImportError(`Port row ${i + 1} has no \`range\` text.`);
    checkFields(row as never, formFields.row, `ports[${i}].`);
    listOrAbsent(row as never, 'tagged', `ports[${i}].tagged`);
  });

  for (const key of ['qos', 'dhcp', 'access']) optionalObject(doc, key, key);
  if (doc.qos) {
    checkFields(doc.qos as never, formFields.qos, 'qos.');
    objectOrAbsent(doc.qos as never, 'dscpToQueue', 'qos.dscpToQueue');
  }
  if (doc.access) checkFields(doc.access as never, formFields.access, 'access.');
  if (doc.dhcp) {
    checkFields(doc.dhcp as never, formFields.dhcp, 'dhcp.');
    const pools = listOfObjects(doc.dhcp.pools, 'dhcp.pools');
    pools.forEach((p, i) => checkFields(p, formFields.pool, `dhcp.pools[${i}].`));
  }
  return doc;
}

// The document as the backend reads it.
export function wireConfig(doc: NetConfig): Record<string, unknown> {
  return { ...doc, portProfiles: Object.fromEntries(doc.portProfiles) };
}

// JSON indented by two spaces, with the profile order kept.
export function configJson(doc: NetConfig): string {
  return jsonText({ ...doc, schema: schemaId }, '') + '\n';
}

function jsonText(v: unknown, indent: string): string {
  const inner = indent + '  ';
  if (v instanceof Map) return jsonObject([...v.entries()], indent, inner);
  if (Array.isArray(v)) {
    if (v.length === 0) return '[]';
    return `[\n${v.map((x) => inner + jsonText(x ?? null, inner)).join(',\n')}\n${indent}]`;
  }
  if (isObject(v)) return jsonObject(Object.entries(v), indent, inner);
  return JSON.stringify(v) ?? 'null';
}

function jsonObject(entries: [string, unknown][], indent: string, inner: string): string {
  const kept = entries.filter(([, x]) => x !== undefined);
  if (kept.length === 0) return '{}';
  const body = kept.map(([k, x]) => `${inner}${JSON.stringify(k)}: ${jsonText(x, inner)}`);
  return `{\n${body.join(',\n')}\n${indent}}`;
}

export function importConfigText(text: string): NetConfig {
  const doc = normalizeConfig(JSON.parse(text));
  const order = memberKeyOrder(text, 'portProfiles');
  if (order.length > 0) {
    const names = [...new Set(order)].filter((n) => doc.portProfiles.has(n));
    for (const n of doc.portProfiles.keys()) if (!names.includes(n)) names.push(n);
    doc.portProfiles = new Map(names.map((n) => [n, doc.portProfiles.get(n)!]));
  }
  return doc;
}

// The keys of a top-level member object in the order the text writes them
// (JSON.parse puts integer-like keys such as "10" first). The text is known
// to be valid JSON here; strings are skipped with their escapes.
export function memberKeyOrder(text: string, member: string): string[] {
  const stack: string[] = [];
  let topKey: string | null = null;
  let inside = false;
  let keys: string[] = [];
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      let j = i + 1;
      while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      const raw = text.slice(i, j + 1);
      i = j;
      let k = j + 1;
      while (k < text.length && ' \t\r\n'.includes(text[k])) k++;
      if (text[k] !== ':' || stack[stack.length - 1] !== '{') continue;
      if (stack.length === 1) topKey = JSON.parse(raw);
      else if (stack.length === 2 && inside) keys.push(JSON.parse(raw));
    } else if (c === '{' || c === '[') {
      stack.push(c);
      if (stack.length === 2 && c === '{' && topKey === member) {
        inside = true;
        keys = [];
      }
    } else if (c === '}' || c === ']') {
      if (stack.length === 2) inside = false;
      stack.pop();
    } else if (c === ',' && stack.length === 1) {
      topKey = null;
    }
  }
  return keys;
}

export interface QosPreset {
  id: string;
  label: string;
  description: string;
  dscpToQueue: Record<string, number> | null;
  unverified: boolean;
}

const danteMap = { 0: 1, 8: 1, 46: 3, 56: 4 };

export const qosPresets: QosPreset[] = [
  {
    id: 'default',
    label: 'Default',
    description: "Leave the switch's factory QoS settings unchanged.",
    dscpToQueue: null,
    unverified: false,
  },
  {
    id: 'audinate',
    label: 'Audinate',
    description: 'Dante: CS7 (56) PTP → highest, EF (46) audio → high, CS1 (8) → low.',
    dscpToQueue: danteMap,
    unverified: false,
  },
  {
    id: 'shure',
    label: 'Shure',
    description: 'Shure networked audio (Dante-based) recommendations.',
    dscpToQueue: danteMap,
    unverified: true,
  },
  {
    id: 'qlan',
    label: 'QLAN',
    description:
      'Q-SYS Q-LAN: PTP EF (46) → highest, audio AF41 (34) → high, video AF33 (30) → medium.',
    dscpToQueue: { 0: 1, 30: 2, 34: 3, 46: 4 },
    unverified: true,
  },
];

export const uncheckedNote = " (Values still to be checked against the manufacturer's current guide.)";
export const customQosText = 'Custom mapping from the imported file.';

export function qosDescription(profile: string): string {
  const preset = qosPresets.find((p) => p.id === profile);
  if (!preset) return customQosText;
  return preset.description + (preset.unverified ? uncheckedNote : '');
}

export function setQosPreset(doc: NetConfig, id: string) {
  const preset = qosPresets.find((p) => p.id === id);
  if (!preset) return;
  // Integer-like keys keep ascending numeric order in a plain object, which
  // is the order the document wants.
  doc.qos = preset.dscpToQueue
    ? { trust: 'dscp', profile: preset.id, dscpToQueue: { ...preset.dscpToQueue } }
    : { profile: 'default', dscpToQueue: {} };
}

export function addVlan(doc: NetConfig) {
  const used = new Set(doc.vlans.map((v) => v.id));
  let id = 10;
  while (used.has(id)) id += 10;
  doc.vlans.push({ id, name: '', igmp: { snooping: true, querier: false } });
}

export const dashWhitespace = (s: string) => s.replace(/\s+/g, '-');

export function addPool(doc: NetConfig) {
  const pools = doc.dhcp?.pools ?? [];
  const names = new Set(pools.map((p) => p.name));
  let n = 1;
  while (names.has(`pool${n}`)) n++;
  const source = doc.vlans.find((v) => typeof v.ip === 'string' && v.remove !== true);
  const pool: DhcpPool = { name: `pool${n}`, network: '' };
  const m = /^(\d+)\.(\d+)\.(\d+)\.(\d+)\/24$/.exec(source?.ip ?? '');
  if (m) {
    pool.network = `${m[1]}.${m[2]}.${m[3]}.0/24`;
    pool.gateway = source!.ip!.slice(0, -3);
  }
  const fromVlan = dashWhitespace((source?.name ?? '').trim());
  if (fromVlan !== '') pool.name = fromVlan;
  const ordered: DhcpPool = { name: pool.name, network: pool.network };
  if (pool.gateway !== undefined) ordered.gateway = pool.gateway;
  if (!doc.dhcp) doc.dhcp = { pools: [] };
  if (!doc.dhcp.pools) doc.dhcp.pools = [];
  doc.dhcp.pools.push(ordered);
}

export function deletePool(doc: NetConfig, index: number) {
  const dhcp = doc.dhcp;
  if (!dhcp) return;
  dhcp.pools?.splice(index, 1);
  if ((dhcp.pools ?? []).length === 0 && dhcp.server === undefined) delete doc.dhcp;
}

export function setDhcpServer(doc: NetConfig, value: boolean | undefined) {
  if (!doc.dhcp) doc.dhcp = { pools: [] };
  setOrDelete(doc.dhcp, 'server', value);
  if (value === undefined && (doc.dhcp.pools ?? []).length === 0) delete doc.dhcp;
}

export function setAccess(doc: NetConfig, key: keyof Access, value: boolean | undefined) {
  if (!doc.access) doc.access = {};
  setOrDelete(doc.access, key, value);
  if (Object.values(doc.access).every((v) => v === undefined)) delete doc.access;
}

export function setOrDelete<T extends object, K extends keyof T>(obj: T, key: K, value: T[K] | undefined) {
  if (value === undefined) delete obj[key];
  else obj[key] = value;
}

// A text field that removes its key when emptied.
export function setText<T extends object, K extends keyof T>(obj: T, key: K, text: string) {
  setOrDelete(obj, key, (text === '' ? undefined : text) as T[K] | undefined);
}

export function fileStemSource(prompt: string, doc: NetConfig): string {
  if (prompt) return prompt;
  const host = doc.device.hostname;
  return typeof host === 'string' && host !== '' ? host : 'switch';
}

export type ConnectionKind = 'serial' | 'ssh' | 'telnet' | null;

// The question asked before a send, from the lines about to be sent.
export function sendQuestion(
  doc: NetConfig,
  lines: string[],
  stem: string,
  kind: ConnectionKind,
  save: boolean,
): { count: number; question: string } {
  const count = lines.filter((l) => !l.startsWith('!')).length;
  let warnings = '';
  if (kind !== 'serial' && doc.vlans.some((v) => v.remove === true || v.ip !== undefined)) {
    warnings +=
      '\n\nYou are connected over the network and this changes VLAN IP addresses. ' +
      'If it changes the address you are connected to, the session will drop.';
  }
  if ((kind === 'ssh' || kind === 'telnet') && doc.access?.[kind] === false) {
    warnings +=
      `\n\nYou are connected over ${kind === 'ssh' ? 'SSH' : 'telnet'} and this turns it off. ` +
      'The switch may drop this session, and you will have to reconnect another way.';
    if (save) warnings += ' If it drops before the save, the change is lost at the next reboot.';
  }
  const question =
    `Send ${count} commands to ${stem}?` +
    (save ? ' The result is saved to the startup config.' : '') +
    warnings;
  return { count, question };
}

// Edits of one row or section copy that part and the path to it; the other
// parts are shared with the previous document, which no edit changes in
// place. Typing in a large document then costs what the edited row costs.
function changedCopy<T>(value: T, change: (v: T) => void): T {
  const copy = structuredClone(value);
  change(copy);
  return copy;
}

export function editSection<K extends 'device' | 'global'>(
  doc: NetConfig,
  key: K,
  change: (section: NetConfig[K]) => void,
): NetConfig {
  return { ...doc, [key]: changedCopy(doc[key], change) };
}

export function editVlanAt(doc: NetConfig, index: number, change: (v: Vlan) => void): NetConfig {
  const vlans = doc.vlans.slice();
  vlans[index] = changedCopy(vlans[index], change);
  return { ...doc, vlans };
}

export function editPoolAt(doc: NetConfig, index: number, change: (p: DhcpPool) => void): NetConfig {
  const pools = (doc.dhcp?.pools ?? []).slice();
  pools[index] = changedCopy(pools[index], change);
  return { ...doc, dhcp: { ...doc.dhcp, pools } };
}

export function editPortRowAt(doc: NetConfig, index: number, change: (r: PortAssignment) => void): NetConfig {
  const ports = doc.ports.slice();
  ports[index] = changedCopy(ports[index], change);
  return { ...doc, ports };
}

export function editProfile(doc: NetConfig, name: string, change: (s: PortSettings) => void): NetConfig {
  const current = doc.portProfiles.get(name);
  if (!current) return doc;
  const portProfiles = new Map(doc.portProfiles);
  portProfiles.set(name, changedCopy(current, change));
  return { ...doc, portProfiles };
}
