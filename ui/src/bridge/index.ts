import { shell, type ShellEvent } from './shell';

export type { ShellEvent } from './shell';

// Resolves with the command's JSON result; rejects with its error text.
export function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

function callShell<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().call(op, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// Subscribes the handler to a backend event; resolves to the function that
// removes it again.
export async function listenEvent<T>(
  event: string,
  handler: (e: ShellEvent<T>) => void,
): Promise<() => void> {
  const unlisten = await shell().listen(event, handler as (e: ShellEvent) => void);
  return () => {
    unlisten().catch(() => undefined);
  };
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

// The chosen path (a list of them when `multiple` is set), or null on cancel.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callShell('dialog|open', { ...options });
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return callShell('dialog|save', { ...options });
}

// A native yes/no question; true only for yes. A question that cannot be
// asked counts as no.
export async function confirmDialog(question: string, title = 'Tessavane'): Promise<boolean> {
  try {
    return (await callShell<boolean>('dialog|ask', { message: question, title })) === true;
  } catch {
    return false;
  }
}

export function appVersion(): Promise<string> {
  return callShell('app|version');
}

export function openUrl(url: string): Promise<void> {
  return callShell('opener|open_url', { url });
}
