// An explicit locale: the default follows the process locale, and under
// LANG=C.UTF-8 the web view's default collator tells case apart.
const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });

// Port names in the order a person reads them: gi1/0/2 before gi1/0/10;
// case and accents ignored, so Gi1 equals gi1.
export function naturalCompare(a: string, b: string): number {
  return collator.compare(a, b);
}
