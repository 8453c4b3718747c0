import { describe, expect, it, vi } from 'vitest';
import { errorText, fileStamp, fileStem, naturalCompare, toCsv } from './index';

describe('errorText', () => {
  it.each([
    ['Not connected to a switch.', 'Not connected to a switch.'],
    [new Error('boom'), 'boom'],
    [{ code: 5 }, '{"code":5}'],
    [42, '42'],
    [null, 'null'],
    [undefined, 'undefined'],
  ])('%o gives %s', (value, text) => {
    expect(errorText(value)).toBe(text);
  });
});

describe('fileStem', () => {
  it.each([
    ['', 'switch'],
    ['core-sw1#', 'core-sw1'],
    ['switch01(config)#', 'switch01'],
    ['switch01(config-if)#', 'switch01'],
    ['* lab sw>', 'lab_sw'],
    ['(Routing) >', 'switch'],
    ['sw.1 #', 'sw.1'],
    ['a(b)c(d)#', 'a'],
    ['a)b(c#', 'a_b_c'],
    ['../etc/passwd#', '.._etc_passwd'],
    ['café#', 'caf_'],
    ['##>', 'switch'],
  ])('%j gives %j', (prompt, stem) => {
    expect(fileStem(prompt)).toBe(stem);
  });
});

describe('fileStamp', () => {
  it.each([
    [new Date(2026, 1, 3, 9, 5), '20260203-0905'],
    [new Date(2026, 11, 31, 23, 59), '20261231-2359'],
    [new Date(2027, 0, 1, 0, 0), '20270101-0000'],
  ])('%o gives %s', (date, stamp) => {
    expect(fileStamp(date)).toBe(stamp);
  });

  it('uses the current time by default', () => {
    expect(fileStamp()).toMatch(/^\d{8}-\d{4}$/);
  });
});

describe('toCsv', () => {
  it.each([
    [['a', 'b'], [[null, 'x,y']], 'a,b\r\n,"x,y"\r\n'],
    [['q'], [['say "hi"']], 'q\r\n"say ""hi"""\r\n'],
    [['n', 'v'], [[10, undefined], ['two\nlines', true]], 'n,v\r\n10,\r\n"two\nlines",true\r\n'],
    [['only'], [], 'only\r\n'],
    [['cr'], [['a\rb']], 'cr\r\na\rb\r\n'],
  ])('%j %j', (header, rows, text) => {
    expect(toCsv(header, rows)).toBe(text);
  });
});

describe('naturalCompare', () => {
  // Under LANG=C.UTF-8 the web view's default locale is the POSIX one,
  // whose collator tells case apart.
  it('ignores case whatever the default locale is', async () => {
    const Real = Intl.Collator;
    const posix = function (locales?: string | string[], options?: Intl.CollatorOptions) {
      return new Real(locales ?? 'en-US-u-va-posix', options);
    } as unknown as typeof Intl.Collator;
    vi.stubGlobal('Intl', { ...Intl, Collator: posix });
    try {
      vi.resetModules();
      const fresh = await import('./naturalCompare');
      expect(fresh.naturalCompare('Gi1', 'gi1')).toBe(0);
      expect(['gi1/0/1', 'Po1', 'Gi1/0/2'].sort(fresh.naturalCompare)).toEqual(['gi1/0/1', 'Gi1/0/2', 'Po1']);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('sorts digit runs by value and ignores case', () => {
    const ports = ['gi1/0/10', 'Gi1/0/2', 'gi1/0/1', 'te1/0/1', 'gi2/0/1', 'gi1/0/24'];
    expect([...ports].sort(naturalCompare)).toEqual([
      'gi1/0/1',
      'Gi1/0/2',
      'gi1/0/10',
      'gi1/0/24',
      'gi2/0/1',
      'te1/0/1',
    ]);
  });

  it.each([
    ['gi1/0/2', 'gi1/0/10', -1],
    ['Gi1', 'gi1', 0],
    ['port10', 'port9', 1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(naturalCompare(a, b))).toBe(sign);
  });
});
