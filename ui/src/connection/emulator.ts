// The terminal emulator's chunk (see loadEmulator.ts).
export { FitAddon } from '@xterm/addon-fit';
export { Terminal } from '@xterm/xterm';
