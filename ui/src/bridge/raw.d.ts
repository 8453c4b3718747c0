// A file imported as its text (Vite's ?raw suffix), as the tests read the
// shell's bridge script.
declare module '*?raw' {
  const text: string;
  export default text;
}
