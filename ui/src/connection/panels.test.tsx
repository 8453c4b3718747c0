import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, FakeShell } from '../test/fakeShell';
import { ConnectionBar } from './ConnectionBar';
import { TerminalPanel } from './TerminalPanel';

// The real emulator, behind a gate that a test may hold shut to stand for
// a chunk still on its way; it counts the terminals made and their fits,
// keeps the last one, and may hold back the calls that say a write is done.
const emulator = vi.hoisted(() => ({
  gate: null as Promise<void> | null,
  made: 0,
  fits: 0,
  last: null as import('@xterm/xterm').Terminal | null,
  holdWrites: false,
  held: [] as (() => void)[],
}));
vi.mock('./loadEmulator', async () => {
  const real = await vi.importActual<typeof import('./emulator')>('./emulator');
  class Terminal extends real.Terminal {
    constructor(...args: ConstructorParameters<typeof real.Terminal>) {
      super(...args);
      emulator.made++;
      emulator.last = this;
    }
    write(data: string | Uint8Array, done?: () => void) {
      if (!emulator.holdWrites || !done) return super.write(data, done);
      super.write(data, () => emulator.held.push(done));
    }
  }
  class FitAddon extends real.FitAddon {
    fit() {
      emulator.fits++;
      super.fit();
    }
  }
  return {
    loadEmulator: async () => {
      await emulator.gate;
      return { ...real, Terminal, FitAddon };
    },
  };
});

afterEach(() => {
  delete window.__tessavane;
  emulator.gate = null;
  emulator.made = 0;
  emulator.fits = 0;
  emulator.last = null;
  emulator.holdWrites = false;
  emulator.held = [];
  vi.unstubAllGlobals();
});

describe('ConnectionBar', () => {
  it('locks every field while busy but never Disconnect', async () => {
    const fake = new FakeShell().install().answer('disconnect', () => Promise.reject('gone'));
    // The page leaves the connected state before the backend is asked: what
    // the mock throws React would swallow, so it only records.
    const disconnectsBefore: number[] = [];
    const onDisconnected = vi.fn(() => disconnectsBefore.push(fake.called('disconnect').length));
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
    expect(disconnectsBefore).toEqual([0]);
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
  // The listener the panel gave the shell, called as the shell's deliver
  // does: what it returns holds the next delivery back until it settles.
  const deliverTo = (fake: FakeShell) => {
    const call = vi.mocked(fake.bridge.listen).mock.calls.find((c) => c[0] === 'terminal-data')!;
    return (chunk: string) => watch(call[1]({ event: 'terminal-data', payload: chunk }));
  };
  const watch = (r: unknown) => {
    const state = { settled: false };
    Promise.resolve(r).then(() => (state.settled = true));
    return state;
  };
  const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
  const bufferText = () => {
    const b = emulator.last!.buffer.active;
    return Array.from({ length: b.length }, (_, i) => b.getLine(i)!.translateToString(true)).join('\n');
  };
  const keys = (c: HTMLElement) => c.querySelector('.xterm-helper-textarea');
  const enter = (c: HTMLElement) => fireEvent.keyDown(keys(c)!, { key: 'Enter', keyCode: 13 });
  const greeting = 'Tessavane terminal. Connect to a switch to start typing commands.';

  it('greets once, writes output as it comes and reads the latest input flag', async () => {
    const fake = new FakeShell().install().answer('send_input', () => Promise.reject('Not connected'));
    const { container, rerender, unmount } = render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    await waitFor(() => expect(keys(container)).not.toBeNull());
    const textarea = keys(container);
    enter(container);
    expect(fake.called('send_input')).toHaveLength(0);

    rerender(<TerminalPanel inputEnabled={true} />);
    expect(keys(container)).toBe(textarea);
    enter(container);
    fireEvent.keyDown(textarea!, { key: 'c', keyCode: 67, ctrlKey: true });
    expect(fake.called('send_input').map((c) => c.args.data)).toEqual(['\r', '\x03']);

    // Bare line feeds stay line feeds: the next text starts in the column
    // where the last one ended.
    act(() => fake.emit('terminal-data', 'ab\ncd\r\nsw1# \x1b[1mbold\x1b[0m'));
    await waitFor(() => expect(rows(container)).toContain('sw1# bold'));
    expect(rows(container)).toContain(greeting);
    expect(rows(container)).toMatch(/ab\s+cd/);

    rerender(<TerminalPanel inputEnabled={false} />);
    enter(container);
    expect(fake.called('send_input')).toHaveLength(2);
    expect(emulator.made).toBe(1);

    unmount();
    expect(fake.listeners('terminal-data')).toBe(0);
  });

  it('writes the output that came before the emulator, in order and unchanged, after the greeting', async () => {
    const fake = new FakeShell().install().answer('send_input', null);
    const gate = deferred<void>();
    emulator.gate = gate.promise;
    const { container, rerender } = render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    // One escape sequence split across two chunks, and a bare line feed.
    for (const chunk of ['first\r\n', 'sw1# \x1b[', '1mbold\x1b[0m\r\n', 'ab\ncd\r\n'])
      act(() => fake.emit('terminal-data', chunk));
    rerender(<TerminalPanel inputEnabled={true} />);
    expect(keys(container)).toBeNull();
    expect(emulator.made).toBe(0);

    await act(async () => gate.resolve());
    await waitFor(() => expect(rows(container)).toContain('cd'));
    act(() => fake.emit('terminal-data', 'after\r\n'));
    await waitFor(() => expect(rows(container)).toContain('after'));
    const lines = Array.from(container.querySelectorAll('.xterm-rows > div'), (r) =>
      r.textContent!.replace(/\u00a0/g, ' ').trimEnd(),
    ).filter((l) => l !== '');
    expect(lines).toEqual([greeting, 'first', 'sw1# bold', 'ab', '  cd', 'after']);
    // The bold run is one escape sequence, not text.
    expect(rows(container)).not.toContain('[');
    // Input reads the flag as it is now, not as it was before the load.
    enter(container);
    expect(fake.called('send_input').map((c) => c.args.data)).toEqual(['\r']);
    expect(emulator.made).toBe(1);
  });

  it('leaves nothing behind when it goes before the emulator has arrived', async () => {
    const fake = new FakeShell().install();
    const gate = deferred<void>();
    emulator.gate = gate.promise;
    const { container, unmount } = render(<TerminalPanel inputEnabled={true} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    act(() => fake.emit('terminal-data', 'lost with the panel\r\n'));
    const host = container.querySelector('.terminal-host')!;

    unmount();
    expect(fake.listeners('terminal-data')).toBe(0);
    await act(async () => gate.resolve());
    await act(async () => undefined);
    expect(emulator.made).toBe(0);
    expect(host.childNodes).toHaveLength(0);
    expect(document.querySelector('.xterm')).toBeNull();
  });

  it('fits the terminal to its host at once and on every size change', async () => {
    const observed: { target: Element; callback: () => void; live: boolean }[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry: { target: Element; callback: () => void; live: boolean } | null = null;
        constructor(private callback: () => void) {}
        observe(target: Element) {
          this.entry = { target, callback: this.callback, live: true };
          observed.push(this.entry);
        }
        disconnect() {
          if (this.entry) this.entry.live = false;
        }
      },
    );
    new FakeShell().install();
    const { container, unmount } = render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(observed).toHaveLength(1));
    expect(observed[0].target).toBe(container.querySelector('.terminal-host'));
    expect(emulator.fits).toBe(1);
    for (let i = 0; i < 3; i++) observed[0].callback();
    expect(emulator.fits).toBe(4);

    unmount();
    expect(observed[0].live).toBe(false);
  });
  it('takes each chunk once the emulator has written it', async () => {
    const fake = new FakeShell().install();
    render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(emulator.last).not.toBeNull());
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    const deliver = deliverTo(fake);

    const first = deliver('line one\r\n');
    await waitFor(() => expect(first.settled).toBe(true));
    expect(bufferText()).toContain('line one');

    // Until xterm says it has written the chunk, the delivery is not done.
    emulator.holdWrites = true;
    const second = deliver('line two\r\n');
    await waitFor(() => expect(emulator.held).toHaveLength(1));
    await settle();
    expect(second.settled).toBe(false);
    act(() => emulator.held.shift()!());
    await waitFor(() => expect(second.settled).toBe(true));
  });

  it('holds output that came before the emulator until it is written', async () => {
    const fake = new FakeShell().install();
    const gate = deferred<void>();
    emulator.gate = gate.promise;
    render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    const deliver = deliverTo(fake);
    const early = ['early one\r\n', 'early two\r\n'].map(deliver);
    await settle();
    expect(early.map((d) => d.settled)).toEqual([false, false]);

    await act(async () => gate.resolve());
    await waitFor(() => expect(early.map((d) => d.settled)).toEqual([true, true]));
    expect(bufferText()).toMatch(/early one\s+early two/);
  });

  it.each([
    ['written but not yet confirmed', true],
    ['waiting for the emulator', false],
  ])('lets go of output %s when it goes', async (_name, emulatorReady) => {
    const fake = new FakeShell().install();
    const gate = deferred<void>();
    emulator.gate = emulatorReady ? null : gate.promise;
    const { unmount } = render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    if (emulatorReady) await waitFor(() => expect(emulator.last).not.toBeNull());
    emulator.holdWrites = true;
    const deliver = deliverTo(fake);
    const pending = deliver('never confirmed\r\n');
    await settle();
    expect(pending.settled).toBe(false);

    unmount();
    await waitFor(() => expect(pending.settled).toBe(true));
    // A delivery already on its way to the panel that is gone holds nothing.
    const late = deliver('after the panel\r\n');
    await waitFor(() => expect(late.settled).toBe(true));
    await act(async () => gate.resolve());
  });

  it('lets go of waiting output when the emulator cannot be loaded', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const fake = new FakeShell().install();
    const gate = deferred<void>();
    emulator.gate = gate.promise;
    render(<TerminalPanel inputEnabled={false} />);
    await waitFor(() => expect(fake.listeners('terminal-data')).toBe(1));
    const deliver = deliverTo(fake);
    const early = deliver('early\r\n');
    await settle();
    expect(early.settled).toBe(false);

    await act(async () => gate.reject(new Error('no such asset')));
    await waitFor(() => expect(early.settled).toBe(true));
    const later = deliver('later\r\n');
    await waitFor(() => expect(later.settled).toBe(true));
    expect(errors).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });
});
