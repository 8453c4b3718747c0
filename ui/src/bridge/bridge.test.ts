import { afterEach, describe, expect, it, vi } from 'vitest';
import { appVersion, confirmDialog, invokeCommand, listenEvent, saveDialog } from './index';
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
