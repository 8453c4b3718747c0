import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../test/fakeShell';
import { ConnectionBar } from './ConnectionBar';
import { TerminalPanel } from './TerminalPanel';

afterEach(() => {
  delete window.__tessavane;
});

describe('ConnectionBar', () => {
  it('locks every field while busy but never Disconnect', async () => {
    const fake = new FakeShell().install().answer('disconnect', () => Promise.reject('gone'));
    const onDisconnected = vi.fn(() => expect(fake.called('disconnect')).toHaveLength(0));
    const props = {
      dialect: 'cisco-cbs' as const,
      setBusy: vi.fn(),
      onError: vi.fn(),
      onConnected: vi.fn(),
      onDisconnected,
    };
    const { container, rerender } = render(<ConnectionBar {...props} connected={true} busy={true} />);
    await act(async () => undefined);
    for (const el of container.querySelectorAll('select, input')) expect(el).toBeDisabled();
    expect(screen.getByTitle('Refresh port list')).toBeDisabled();
    const disconnect = screen.getByRole('button', { name: 'Disconnect' });
    expect(disconnect).toBeEnabled();
    expect(disconnect).toHaveClass('danger');
    fireEvent.click(disconnect);
    expect(onDisconnected).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(fake.called('disconnect')).toHaveLength(1));
    expect(props.onError).not.toHaveBeenCalled();

    rerender(<ConnectionBar {...props} connected={false} busy={false} />);
    expect(screen.getByRole('button', { name: 'Connect' })).toHaveClass('primary');
    expect(screen.getByLabelText('Username')).toHaveValue('cisco');
    expect(screen.getByLabelText('Enable password')).toHaveAttribute('placeholder', 'if different');
  });
});

describe('TerminalPanel', () => {
  const rows = (c: HTMLElement) => c.querySelector('.xterm-rows')!.textContent!.replace(/\u00a0/g, ' ');
  const enter = (c: HTMLElement) =>
    fireEvent.keyDown(c.querySelector('.xterm-helper-textarea')!, { key: 'Enter', keyCode: 13 });

  it('greets once, writes output as it comes and reads the latest input flag', async () => {
    const fake = new FakeShell().install().answer('send_input', () => Promise.reject('Not connected'));
    const { container, rerender, unmount } = render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    const textarea = container.querySelector('.xterm-helper-textarea');
    enter(container);
    expect(fake.called('send_input')).toHaveLength(0);

    rerender(<TerminalPanel inputEnabled={true} />);
    expect(container.querySelector('.xterm-helper-textarea')).toBe(textarea);
    enter(container);
    fireEvent.keyDown(textarea!, { key: 'c', keyCode: 67, ctrlKey: true });
    expect(fake.called('send_input').map((c) => c.args.data)).toEqual(['\r', '\x03']);

    // Bare line feeds stay line feeds: the next text starts in the column
    // where the last one ended.
    act(() => fake.emit('terminal-data', 'ab\ncd\r\nsw1# \x1b[1mbold\x1b[0m'));
    await waitFor(() => expect(rows(container)).toContain('sw1# bold'));
    expect(rows(container)).toContain('Tessavane terminal. Connect to a switch to start typing commands.');
    expect(rows(container)).toMatch(/ab\s+cd/);

    rerender(<TerminalPanel inputEnabled={false} />);
    enter(container);
    expect(fake.called('send_input')).toHaveLength(2);

    unmount();
    expect(fake.listeners('terminal-data')).toBe(0);
  });
});
