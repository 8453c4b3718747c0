import { invokeCommand } from './commands';

export type Dialect =
  | 'cisco-cbs'
  | 'cisco-cbs-lite'
  | 'cisco-sg300'
  | 'aruba-aos-s'
  | 'aruba-aos-cx'
  | 'netgear-fastpath'
  | 'extreme-exos'
  | 'extreme-voss'
  | 'ubiquiti-edgeswitch'
  | 'ubiquiti-unifi';

export type TransportKind = 'serial' | 'ssh' | 'telnet';

export interface SerialPortEntry {
  name: string;
  description: string;
}

export type TransportParams =
  | { kind: 'serial'; port: string; baud: number }
  | { kind: 'ssh' | 'telnet'; host: string; port: number };

export interface ConnectRequest {
  transport: TransportParams;
  dialect: Dialect;
  user: string;
  password: string;
  enablePassword: string;
}

export interface ConnectResult {
  prompt: string;
  parsersVerified: boolean;
}

export interface MacEntry {
  vlan: number | null;
  mac: string;
  port: string;
  kind: string;
}

export interface ArpEntry {
  ip: string;
  mac: string;
  vlan: number | null;
  interface: string;
}

export interface MulticastEntry {
  vlan: number | null;
  group: string;
  ports: string[];
}

export interface ShowTable {
  command: string;
  raw: string;
  headers: string[];
  rows: string[][];
}

// What the switch reports for one configured port.
export interface PortConfigEntry {
  name: string;
  description?: string;
  // The word of the switch's mode line as written ("access", "trunk",
  // "general" or any other), or the mode the other lines imply.
  mode?: string;
  vlan?: number;
  nativeVlan?: number;
  tagged?: number[];
  qosTrust: boolean;
  shutdown: boolean;
}

export interface PortConfigResult {
  names: string[];
  ports: PortConfigEntry[];
  // VLAN id (as decimal text) to its name.
  vlanNames: Record<string, string>;
}

export interface RenderResult {
  lines: string[];
  warnings: string[];
  script: string;
}

export interface ApplyResult {
  backupPath: string;
  sent: number;
  total: number;
  failedCommand: string | null;
  error: string | null;
  saved: boolean;
  skipped: string[];
}

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

// One wrapper per backend command; argument keys are the command table's.
export const api = {
  listSerialPorts: () => invokeCommand<SerialPortEntry[]>('list_serial_ports'),
  connect: (req: ConnectRequest) => invokeCommand<ConnectResult>('connect', { req }),
  disconnect: () => invokeCommand<void>('disconnect'),
  sendInput: (data: string) => invokeCommand<void>('send_input', { data }),
  readRunningConfig: () => invokeCommand<string>('read_running_config'),
  readMacTable: () => invokeCommand<MacEntry[]>('read_mac_table'),
  readArp: () => invokeCommand<ArpEntry[]>('read_arp'),
  readMulticast: () => invokeCommand<MulticastEntry[]>('read_multicast'),
  readQuerier: () => invokeCommand<ShowTable>('read_querier'),
  scanSubnet: (cidr: string) => invokeCommand<ArpEntry[]>('scan_subnet', { cidr }),
  saveTextFile: (path: string, contents: string) =>
    invokeCommand<void>('save_text_file', { path, contents }),
  readTextFile: (path: string) => invokeCommand<string>('read_text_file', { path }),
  readPorts: () => invokeCommand<string[]>('read_ports'),
  readPortConfig: () => invokeCommand<PortConfigResult>('read_port_config'),
  renderConfig: (config: unknown, dialect: Dialect, save: boolean) =>
    invokeCommand<RenderResult>('render_config', { config, dialect, save }),
  applyConfig: (config: unknown, save: boolean, stamp: string) =>
    invokeCommand<ApplyResult>('apply_config', { config, save, stamp }),
  updateCheck: () => invokeCommand<UpdateInfo | null>('update_check'),
  updateInstall: () => invokeCommand<void>('update_install'),
};
