import { describe, expect, it } from 'vitest';
import { buildConnectRequest, choosePort, portLabel, type ConnectionForm } from './request';

const form: ConnectionForm = {
  kind: 'serial',
  port: '/dev/ttyUSB0',
  baud: 9600,
  host: '',
  user: 'cisco',
  password: ' pw ',
  enablePassword: '',
};

describe('buildConnectRequest', () => {
  it.each<[string, Partial<ConnectionForm>, unknown]>([
    ['serial', {}, { kind: 'serial', port: '/dev/ttyUSB0', baud: 9600 }],
    ['ssh, trimmed', { kind: 'ssh', host: '  10.0.0.2 \t' }, { kind: 'ssh', host: '10.0.0.2', port: 22 }],
    ['telnet', { kind: 'telnet', host: 'sw1' }, { kind: 'telnet', host: 'sw1', port: 23 }],
  ])('%s', (_, change, transport) => {
    const out = buildConnectRequest({ ...form, ...change }, 'aruba-aos-s');
    expect(out).toEqual({
      request: { transport, dialect: 'aruba-aos-s', user: 'cisco', password: ' pw ', enablePassword: '' },
    });
    if ('request' in out)
      expect(Object.keys(out.request)).toEqual(['transport', 'dialect', 'user', 'password', 'enablePassword']);
  });

  it.each<[Partial<ConnectionForm>, string]>([
    [{ port: '' }, 'Pick a serial port first.'],
    [{ kind: 'ssh', host: '   ' }, "Enter the switch's IP address."],
    [{ kind: 'telnet', host: '' }, "Enter the switch's IP address."],
  ])('%j stops locally', (change, error) => {
    expect(buildConnectRequest({ ...form, ...change }, 'cisco-cbs')).toEqual({ error });
  });
});

describe('ports', () => {
  const list = [
    { name: '/dev/ttyUSB0', description: 'FT232R USB UART' },
    { name: '/dev/ttyS0', description: '' },
  ];
  it.each([
    ['/dev/ttyS0', '/dev/ttyS0'],
    ['/dev/ttyACM3', '/dev/ttyUSB0'],
    ['', '/dev/ttyUSB0'],
  ])('chosen %s gives %s', (chosen, kept) => {
    expect(choosePort(list, chosen)).toBe(kept);
  });

  it('chooses nothing from an empty list', () => {
    expect(choosePort([], '/dev/ttyUSB0')).toBe('');
  });

  it('labels a port with its description in parentheses', () => {
    expect(list.map(portLabel)).toEqual(['/dev/ttyUSB0 (FT232R USB UART)', '/dev/ttyS0']);
  });
});
