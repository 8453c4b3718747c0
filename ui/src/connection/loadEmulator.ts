// The terminal emulator is most of the page's code. It is a chunk of its
// own, fetched once the page has rendered, so that start-up does not wait
// for it.
export const loadEmulator = () => import('./emulator');
