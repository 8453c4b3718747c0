import { vi } from 'vitest';
import type { ShellBridge, ShellEvent } from '../bridge/shell';

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

// A stand-in for the desktop shell's bridge object: commands and shell
// operations answer from tables (a function answer sees the arguments; a
// rejected promise is a failure), and events can be pushed to the page.
export class FakeShell {
  commands = new Map<string, Answer>();
  ops = new Map<string, Answer>();
  calls: { name: string; args: Record<string, unknown> }[] = [];
  opCalls: { op: string; args: Record<string, unknown> }[] = [];
  private handlers = new Map<string, Set<(e: ShellEvent) => void>>();

  readonly bridge: ShellBridge = {
    invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
      this.calls.push({ name, args });
      if (!this.commands.has(name)) throw `Command ${name} not found`;
      const a = this.commands.get(name);
      return typeof a === 'function' ? a(args) : a;
    }),
    call: vi.fn(async (op: string, args: Record<string, unknown>) => {
      this.opCalls.push({ op, args });
      if (!this.ops.has(op)) throw `${op} is not allowed in window "main".`;
      const a = this.ops.get(op);
      return typeof a === 'function' ? a(args) : a;
    }),
    listen: vi.fn(async (event: string, handler: (e: ShellEvent) => void) => {
      let set = this.handlers.get(event);
      if (!set) this.handlers.set(event, (set = new Set()));
      set.add(handler);
      return async () => {
        set.delete(handler);
      };
    }),
  };

  constructor() {
    this.commands.set('update_check', null);
    this.commands.set('list_serial_ports', []);
    // The Write tab renders its preview once after it mounts.
    this.commands.set('render_config', { lines: [], warnings: [], script: 'configure terminal\nend\n' });
    this.ops.set('app|version', '0.1.0');
  }

  install(): this {
    window.__tessavane = this.bridge;
    return this;
  }

  answer(name: string, value: Answer): this {
    this.commands.set(name, value);
    return this;
  }

  emit(event: string, payload: unknown = null) {
    for (const h of [...(this.handlers.get(event) ?? [])]) h({ event, payload });
  }

  listeners(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  called(name: string) {
    return this.calls.filter((c) => c.name === name);
  }
}

// A promise with its settle functions outside, for answers that wait.
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
