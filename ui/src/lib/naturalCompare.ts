const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

// Port names in the order a person reads them: gi1/0/2 before gi1/0/10.
export function naturalCompare(a: string, b: string): number {
  return collator.compare(a, b);
}
