import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  api,
  appVersion,
  confirmDialog,
  invokeCommand,
  listenEvent,
  onSessionClosed,
  onTerminalData,
  openTextWithDialog,
  saveDialog,
  saveTextWithDialog,
} from './index';
import { FakeShell } from '../test/fakeShell';
import { shellMissing, type ShellBridge } from './shell';

function install(bridge: Partial<ShellBridge>) {
  window.__tessavane = {
    invoke: vi.fn(),
    call: vi.fn(),
    listen: vi.fn(),
    ...bridge,
  } as ShellBridge;
  return window.__tessavane;
}

afterEach(() => {
  delete window.__tessavane;
});

describe('invokeCommand', () => {
  it('sends an empty argument object when none is given', async () => {
    const b = install({ invoke: vi.fn().mockResolvedValue('text') });
    await expect(invokeCommand('read_text_file')).resolves.toBe('text');
    expect(b.invoke).toHaveBeenCalledWith('read_text_file', {});
  });

  it('rejects with the bare error text', async () => {
    install({ invoke: vi.fn().mockRejectedValue('Command nope not found') });
    await expect(invokeCommand('nope')).rejects.toBe('Command nope not found');
  });

  it('rejects, without throwing, when there is no shell', async () => {
    await expect(invokeCommand('read_ports')).rejects.toBe(shellMissing);
  });
});

describe('shell calls', () => {
  it('asks yes/no through the ask operation and counts a failure as no', async () => {
    const call = vi.fn().mockResolvedValueOnce(true).mockRejectedValueOnce('refused');
    install({ call });
    await expect(confirmDialog('Send?')).resolves.toBe(true);
    expect(call).toHaveBeenCalledWith('dialog|ask', { message: 'Send?', title: 'Tessavane' });
    await expect(confirmDialog('Send?')).resolves.toBe(false);
  });

  it('passes the save options through and gives back null on cancel', async () => {
    const call = vi.fn().mockResolvedValue(null);
    install({ call });
    const options = { defaultPath: 'sw1.txt', filters: [{ name: 'Text', extensions: ['txt'] }] };
    await expect(saveDialog(options)).resolves.toBeNull();
    expect(call).toHaveBeenCalledWith('dialog|save', options);
  });

  it('reads the version from the shell', async () => {
    install({ call: vi.fn().mockResolvedValue('0.1.0') });
    await expect(appVersion()).resolves.toBe('0.1.0');
  });

  it('unsubscribes through the function that listenEvent gives', async () => {
    const unlisten = vi.fn().mockResolvedValue(undefined);
    const listen = vi.fn().mockResolvedValue(unlisten);
    install({ listen });
    const handler = vi.fn();
    const stop = await listenEvent('terminal-data', handler);
    expect(listen).toHaveBeenCalledWith('terminal-data', handler);
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});

describe('api', () => {
  it.each([
    ['listSerialPorts', [], 'list_serial_ports', {}],
    ['connect', [{ dialect: 'cisco-cbs' }], 'connect', { req: { dialect: 'cisco-cbs' } }],
    ['disconnect', [], 'disconnect', {}],
    ['sendInput', ['a'], 'send_input', { data: 'a' }],
    ['readRunningConfig', [], 'read_running_config', {}],
    ['readMacTable', [], 'read_mac_table', {}],
    ['readArp', [], 'read_arp', {}],
    ['readMulticast', [], 'read_multicast', {}],
    ['readQuerier', [], 'read_querier', {}],
    ['scanSubnet', ['10.0.0.0/24'], 'scan_subnet', { cidr: '10.0.0.0/24' }],
    ['saveTextFile', ['/t/a', 'x'], 'save_text_file', { path: '/t/a', contents: 'x' }],
    ['readTextFile', ['/t/a'], 'read_text_file', { path: '/t/a' }],
    ['readPorts', [], 'read_ports', {}],
    ['readPortConfig', [], 'read_port_config', {}],
    ['renderConfig', [{}, 'cisco-cbs', true], 'render_config', { config: {}, dialect: 'cisco-cbs', save: true }],
    ['applyConfig', [{}, false, '20260101-0000'], 'apply_config', { config: {}, save: false, stamp: '20260101-0000' }],
    ['updateCheck', [], 'update_check', {}],
    ['updateInstall', [], 'update_install', {}],
  ])('%s calls %s', async (method, args, name, expected) => {
    const fake = new FakeShell().install().answer(name, 'result');
    const fn = (api as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[method];
    await expect(fn(...args)).resolves.toBe('result');
    expect(fake.calls).toEqual([{ name, args: expected }]);
  });

  it('has one wrapper per command', () => {
    expect(Object.keys(api)).toHaveLength(18);
  });
});

describe('event helpers', () => {
  it('hand the terminal payload on and call the close handler bare', async () => {
    const fake = new FakeShell().install();
    const chunks: string[] = [];
    const closed = vi.fn();
    const stopData = await onTerminalData((c) => chunks.push(c));
    await onSessionClosed(closed);
    fake.emit('terminal-data', 'switch# ');
    fake.emit('session-closed', null);
    expect(chunks).toEqual(['switch# ']);
    expect(closed).toHaveBeenCalledWith();
    stopData();
    await Promise.resolve();
    fake.emit('terminal-data', 'late');
    expect(chunks).toEqual(['switch# ']);
  });
});

describe('file dialogs', () => {
  it('saves through the chosen path with one filter', async () => {
    const fake = new FakeShell().install().answer('save_text_file', null);
    fake.ops.set('dialog|save', '/home/u/sw1.txt');
    await expect(saveTextWithDialog('sw1.txt', 'hostname sw1\n', 'txt', 'Text')).resolves.toBe(
      '/home/u/sw1.txt',
    );
    expect(fake.opCalls[0].args).toEqual({
      defaultPath: 'sw1.txt',
      filters: [{ name: 'Text', extensions: ['txt'] }],
    });
    expect(fake.calls).toEqual([
      { name: 'save_text_file', args: { path: '/home/u/sw1.txt', contents: 'hostname sw1\n' } },
    ]);
  });

  it('saves nothing on cancel and rejects with the save error', async () => {
    const fake = new FakeShell().install();
    fake.ops.set('dialog|save', null);
    await expect(saveTextWithDialog('a.csv', 'x', 'csv', 'CSV')).resolves.toBeNull();
    expect(fake.calls).toEqual([]);
    fake.ops.set('dialog|save', '/ro/a.csv');
    fake.answer('save_text_file', () => Promise.reject('Could not write /ro/a.csv: Permission denied'));
    await expect(saveTextWithDialog('a.csv', 'x', 'csv', 'CSV')).rejects.toBe(
      'Could not write /ro/a.csv: Permission denied',
    );
  });

  it.each([
    ['/home/u/c.json', '{"schema":1}'],
    [null, null],
    [['/a', '/b'], null],
  ])('opens %j', async (answer, text) => {
    const fake = new FakeShell().install().answer('read_text_file', '{"schema":1}');
    fake.ops.set('dialog|open', answer);
    await expect(openTextWithDialog('json', 'JSON')).resolves.toBe(text);
    expect(fake.opCalls[0].args.filters).toEqual([{ name: 'JSON', extensions: ['json'] }]);
    expect(fake.called('read_text_file')).toHaveLength(text === null ? 0 : 1);
  });
});
