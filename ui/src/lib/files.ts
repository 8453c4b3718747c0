const pad2 = (n: number) => String(n).padStart(2, '0');

// Local time as YYYYMMDD-HHMM, for file names and backup stamps.
export function fileStamp(now: Date = new Date()): string {
  return (
    String(now.getFullYear()).padStart(4, '0') +
    pad2(now.getMonth() + 1) +
    pad2(now.getDate()) +
    '-' +
    pad2(now.getHours()) +
    pad2(now.getMinutes())
  );
}

// A file-name stem from a switch prompt: the mode in parentheses and the
// prompt marks go, anything unsafe in a file name becomes "_".
export function fileStem(prompt: string): string {
  let s = prompt;
  const open = s.indexOf('(');
  const close = s.lastIndexOf(')');
  if (open >= 0 && close > open) s = s.slice(0, open) + s.slice(close + 1);
  s = s.replace(/[#>*\s]+$/u, '');
  s = s.replace(/^[*\s]+/u, '');
  s = s.replace(/[^A-Za-z0-9_.-]/gu, '_');
  return s === '' ? 'switch' : s;
}
