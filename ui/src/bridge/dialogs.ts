import { api } from './api';
import { callShell } from './commands';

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

// Resolves to the saved path, or null when the user cancelled; a failed save
// rejects with the backend's error text.
export async function saveTextWithDialog(
  proposedName: string,
  contents: string,
  extension: string,
  filterName: string,
): Promise<string | null> {
  const path = await saveDialog({
    defaultPath: proposedName,
    filters: [{ name: filterName, extensions: [extension] }],
  });
  if (typeof path !== 'string' || path === '') return null;
  await api.saveTextFile(path, contents);
  return path;
}

// The chosen file's text, or null when the user cancelled.
export async function openTextWithDialog(
  extension: string,
  filterName: string,
): Promise<string | null> {
  const path = await openDialog({
    multiple: false,
    directory: false,
    filters: [{ name: filterName, extensions: [extension] }],
  });
  if (typeof path !== 'string' || path === '') return null;
  return api.readTextFile(path);
}
