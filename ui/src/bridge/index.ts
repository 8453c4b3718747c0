// The only code that touches the shell's bridge object.
export type { ShellEvent } from './shell';
export * from './commands';
export * from './api';
export * from './dialogs';
