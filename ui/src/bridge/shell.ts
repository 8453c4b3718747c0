// The page's one road to the desktop shell: the bridge object that the shell
// injects into the top frame before any page script runs.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

// A listener may return a promise: until it settles its events count as not
// yet taken, and the shell holds further events back once too much is.
export type ShellListener = (e: ShellEvent) => unknown;

export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  call(op: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: ShellListener): Promise<() => Promise<void>>;
}

declare global {
  interface Window {
    __tessavane?: ShellBridge;
  }
}

export const shellMissing = 'The application shell is not available.';

export function shell(): ShellBridge {
  const bridge = window.__tessavane;
  if (!bridge) throw shellMissing;
  return bridge;
}
