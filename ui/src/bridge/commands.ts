import { shell, type ShellEvent, type ShellListener } from './shell';

// Resolves with the command's JSON result; rejects with its error text.
export function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function callShell<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().call(op, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// Subscribes the handler to a backend event; resolves to the function that
// removes it again. Until a promise the handler returns settles, its event
// counts as not yet taken, and the shell holds events back once too much is.
export async function listenEvent<T>(
  event: string,
  handler: (e: ShellEvent<T>) => unknown,
): Promise<() => void> {
  const unlisten = await shell().listen(event, handler as ShellListener);
  return () => {
    unlisten().catch(() => undefined);
  };
}

// Each payload is one chunk of switch output, as text. The handler's promise
// says when the chunk has been shown: while too much is not yet shown, no
// more output comes.
export function onTerminalData(
  handler: (chunk: string) => unknown,
): Promise<() => void> {
  return listenEvent<string>('terminal-data', (e) => handler(e.payload));
}

export function onSessionClosed(handler: () => void): Promise<() => void> {
  return listenEvent<unknown>('session-closed', () => handler());
}
