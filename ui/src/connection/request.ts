import type { ConnectRequest, Dialect, SerialPortEntry, TransportKind } from '../bridge';
import { texts } from './texts';

export const baudRates = [9600, 19200, 38400, 57600, 115200] as const;

// The page always reaches a switch on the standard ports.
export const tcpPorts = { ssh: 22, telnet: 23 } as const;

export interface ConnectionForm {
  kind: TransportKind;
  port: string;
  baud: number;
  host: string;
  user: string;
  password: string;
  enablePassword: string;
}

// The request to send, or the local error that stops the connect first.
export function buildConnectRequest(
  form: ConnectionForm,
  dialect: Dialect,
): { request: ConnectRequest } | { error: string } {
  let transport: ConnectRequest['transport'];
  if (form.kind === 'serial') {
    if (form.port === '') return { error: texts.pickPort };
    transport = { kind: 'serial', port: form.port, baud: form.baud };
  } else {
    const host = form.host.trim();
    if (host === '') return { error: texts.enterHost };
    transport = { kind: form.kind, host, port: tcpPorts[form.kind] };
  }
  return {
    request: {
      transport,
      dialect,
      user: form.user,
      password: form.password,
      enablePassword: form.enablePassword,
    },
  };
}

export function portLabel(entry: SerialPortEntry): string {
  return entry.description === '' ? entry.name : `${entry.name} (${entry.description})`;
}

// Keeps the chosen port while it is still listed, else takes the first one.
export function choosePort(entries: readonly SerialPortEntry[], chosen: string): string {
  if (entries.some((e) => e.name === chosen)) return chosen;
  return entries[0]?.name ?? '';
}
