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
export function TerminalPanel({ inputEnabled }: { inputEnabled: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const enabled = useRef(inputEnabled);
  enabled.current = inputEnabled;

  useEffect(() => {
    const el = host.current!;
    let live = true;
    let term: Terminal | null = null;
    const waiting: string[] = [];
    let unlisten: (() => void) | null = null;
    onTerminalData((chunk) => {
      if (term) term.write(chunk);
      else waiting.push(chunk);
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
        for (const chunk of waiting) t.write(chunk);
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
      (e) => console.error(e),
    );

    return () => {
      live = false;
      unlisten?.();
      close?.();
      waiting.length = 0;
    };
  }, []);

  return (
    <div className="terminal">
      <div className="terminal-host" ref={host} />
    </div>
  );
}
