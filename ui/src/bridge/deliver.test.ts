import { describe, expect, it, vi } from 'vitest';
import source from '../../../src/shell/bridge.cpp?raw';
import { deferred } from '../test/fakeShell';

// The bridge script the shell injects, taken from the shell's own source and
// run against a window of its own whose message handler answers every call.
function bridgeWindow() {
  const start = source.indexOf('R"JS(') + 'R"JS('.length;
  const script = source.slice(start, source.indexOf(')JS"', start)).replace('@KEY@', 'k');
  const win = {
    webkit: { messageHandlers: { tessavane: { postMessage: vi.fn(async () => '{"ok":null}') } } },
  } as unknown as {
    __tessavane: { listen(event: string, h: (e: { payload: unknown }) => unknown): Promise<unknown> };
    __tessavane_deliver(batch: string): Promise<unknown>;
  };
  new Function('window', script)(win);
  return win;
}

// Lets every pending promise callback and timer run.
const settle = () => new Promise((r) => setTimeout(r, 0));

function watch(p: Promise<unknown>) {
  const state = { settled: false, rejected: false, value: undefined as unknown };
  p.then(
    (v) => Object.assign(state, { settled: true, value: v }),
    () => Object.assign(state, { settled: true, rejected: true }),
  );
  return state;
}

describe('the bridge script delivers a batch', () => {
  it('to each listener in order and settles once every listener promise has', async () => {
    const win = bridgeWindow();
    const seen: string[] = [];
    const slow = deferred<void>();
    const failing = deferred<void>();
    await win.__tessavane.listen('terminal-data', (e) => {
      seen.push(`slow ${e.payload}`);
      return e.payload === 'b' ? slow.promise : undefined;
    });
    await win.__tessavane.listen('terminal-data', (e) => {
      seen.push(`failing ${e.payload}`);
      return e.payload === 'a' ? failing.promise : 7;
    });
    await win.__tessavane.listen('session-closed', () => {
      seen.push('closed');
      throw new Error('a broken listener');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);

    const delivered = watch(
      win.__tessavane_deliver(
        JSON.stringify([
          ['terminal-data', 'a'],
          ['nobody-listens', 1],
          ['terminal-data', 'b'],
          ['session-closed', null],
        ]),
      ),
    );
    expect(seen).toEqual(['slow a', 'failing a', 'slow b', 'failing b', 'closed']);
    expect(errors).toHaveBeenCalledTimes(1);
    await settle();
    expect(delivered.settled).toBe(false);
    failing.reject(new Error('ignored'));
    await settle();
    expect(delivered.settled).toBe(false);
    slow.resolve();
    await settle();
    expect(delivered).toEqual({ settled: true, rejected: false, value: undefined });
    errors.mockRestore();
  });

  it.each([
    ['no listeners at all', [], []],
    ['listeners that return nothing', [() => undefined, () => 'text'], [['terminal-data', 'x']]],
  ])('with %s at once', async (_name, listeners, batch) => {
    const win = bridgeWindow();
    for (const l of listeners as (() => unknown)[]) await win.__tessavane.listen('terminal-data', l);
    const delivered = watch(win.__tessavane_deliver(JSON.stringify(batch)));
    await settle();
    expect(delivered).toEqual({ settled: true, rejected: false, value: undefined });
  });
});
