import { useEffect, useRef } from 'react';
import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { api, onTerminalData } from '../bridge';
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
export function TerminalPanel({ inputEnabled }: { inputEnabled: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const enabled = useRef(inputEnabled);
  enabled.current = inputEnabled;

  useEffect(() => {
    const el = host.current!;
    const term = new Terminal(terminalOptions);
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.open(el);
    const refit = () => {
      try {
        fit.fit();
      } catch {
        // A host without a size yet (hidden, not laid out) has nothing to fit.
      }
    };
    refit();
    term.write(texts.greeting + '\r\n');

    const keys = term.onData((data) => {
      if (enabled.current) api.sendInput(data).catch(() => undefined);
    });
    let live = true;
    let unlisten: (() => void) | null = null;
    onTerminalData((chunk) => term.write(chunk)).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(refit);
    observer?.observe(el);

    return () => {
      live = false;
      keys.dispose();
      unlisten?.();
      observer?.disconnect();
      term.dispose();
    };
  }, []);

  return (
    <div className="terminal">
      <div className="terminal-host" ref={host} />
    </div>
  );
}
