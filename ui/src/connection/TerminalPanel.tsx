import { useEffect, useRef } from 'react';
import type { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { api, onTerminalData } from '../bridge';
import { loadEmulator } from './loadEmulator';
import { texts } from './texts';

export const terminalBackground = '#0f1115';

export const terminalOptions = {
  fontFamily: 'Menlo, Consolas, "DejaVu Sans Mono", monospace',
  fontSize: 13,
  scrollback: 20000,
  convertEol: false,
  cursorBlink: true,
  theme: { background: terminalBackground },
};

// One terminal for the life of the page. Keystrokes go to the switch only
// while input is enabled at that moment; the switch echoes them.
//
// The emulator arrives after the page's first render (see loadEmulator).
// Output that comes before it waits here and is written, in order, right
// after the greeting.
//
// Each chunk of output is taken once the emulator has written it: the
// promise given back to the shell settles then, and while too much is not
// yet written no more output comes, so neither the emulator's own buffer nor
// the chunks waiting here grow without bound. A terminal that is gone holds nothing back.
export function TerminalPanel({ inputEnabled }: { inputEnabled: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const enabled = useRef(inputEnabled);
  enabled.current = inputEnabled;

  useEffect(() => {
    const el = host.current!;
    let live = true;
    // No emulator will come: the chunk failed to load.
    let missing = false;
    let term: Terminal | null = null;
    const waiting: { chunk: string; taken: () => void }[] = [];
    // Chunks handed to the emulator and not yet written; a disposed terminal
    // never calls back, so these are settled when it goes.
    const unwritten = new Set<() => void>();
    const write = (t: Terminal, chunk: string, taken: () => void) => {
      unwritten.add(taken);
      t.write(chunk, () => {
        unwritten.delete(taken);
        taken();
      });
    };
    const releaseAll = () => {
      for (const taken of unwritten) taken();
      unwritten.clear();
      for (const w of waiting) w.taken();
      waiting.length = 0;
    };

    let unlisten: (() => void) | null = null;
    onTerminalData((chunk) => {
      if (!live || missing) return;
      return new Promise<void>((taken) => {
        if (term) write(term, chunk, taken);
        else waiting.push({ chunk, taken });
      });
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => undefined,
    );

    let close: (() => void) | null = null;
    loadEmulator().then(
      ({ Terminal, FitAddon }) => {
        if (!live) return;
        const t = new Terminal(terminalOptions);
        const fit = new FitAddon();
        t.loadAddon(fit);
        t.open(el);
        const refit = () => {
          try {
            fit.fit();
          } catch {
            // A host without a size yet (hidden, not laid out) has nothing to fit.
          }
        };
        refit();
        t.write(texts.greeting + '\r\n');
        for (const w of waiting) write(t, w.chunk, w.taken);
        waiting.length = 0;
        term = t;

        const keys = t.onData((data) => {
          if (enabled.current) api.sendInput(data).catch(() => undefined);
        });
        const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(refit);
        observer?.observe(el);
        close = () => {
          keys.dispose();
          observer?.disconnect();
          t.dispose();
        };
      },
      // The chunk is one of the executable's own assets: only a broken
      // build lacks it.
      (e) => {
        console.error(e);
        missing = true;
        releaseAll();
      },
    );

    return () => {
      live = false;
      unlisten?.();
      close?.();
      releaseAll();
    };
  }, []);

  return (
    <div className="terminal">
      <div className="terminal-host" ref={host} />
    </div>
  );
}
