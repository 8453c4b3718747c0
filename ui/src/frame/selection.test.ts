import { describe, expect, it } from 'vitest';
import { DeviceCatalogue, defaultBaud, dialectLabels } from './catalogue';
import {
  chooseDialect,
  chooseManufacturer,
  chooseModel,
  defaultSelection,
  shownModel,
  type Selection,
} from './selection';

describe('catalogue', () => {
  it('names only dialects that have a label and a baud rate', () => {
    for (const v of DeviceCatalogue)
      for (const m of v.models) {
        expect(m.supported).toBe(m.dialects.length > 0);
        for (const d of m.dialects) {
          expect(dialectLabels[d]).toBeTruthy();
          expect(defaultBaud[d]).toBeGreaterThan(0);
        }
      }
  });

  it('starts on the Catalyst 1300', () => {
    expect(shownModel(defaultSelection).label).toBe('Catalyst 1300');
  });
});

describe('choosing', () => {
  const start = defaultSelection;
  it.each<[string, (s: Selection) => Selection, Selection]>([
    ['Aruba', (s) => chooseManufacturer(s, 'aruba'), { manufacturer: 'aruba', model: 'aos-s', dialect: 'aruba-aos-s' }],
    ['Extreme', (s) => chooseManufacturer(s, 'extreme'), { manufacturer: 'extreme', model: 'x-series', dialect: 'extreme-exos' }],
    [
      'Extreme Universal',
      (s) => chooseModel(chooseManufacturer(s, 'extreme'), 'universal'),
      { manufacturer: 'extreme', model: 'universal', dialect: 'extreme-exos' },
    ],
    [
      'VOSS on Universal',
      (s) => chooseDialect(chooseModel(chooseManufacturer(s, 'extreme'), 'universal'), 'extreme-voss'),
      { manufacturer: 'extreme', model: 'universal', dialect: 'extreme-voss' },
    ],
    ['Catalyst 1200', (s) => chooseModel(s, 'c1200'), { manufacturer: 'cisco', model: 'c1200', dialect: 'cisco-cbs' }],
    ['SG300', (s) => chooseModel(s, 'sg300'), { manufacturer: 'cisco', model: 'sg300', dialect: 'cisco-sg300' }],
    [
      'a model without CLI keeps the dialect',
      (s) => chooseModel(chooseManufacturer(s, 'netgear'), 'smart'),
      { manufacturer: 'netgear', model: 'smart', dialect: 'netgear-fastpath' },
    ],
  ])('%s', (_, step, expected) => {
    expect(step(start)).toEqual(expected);
  });

  it('shows the vendor first model for a model id of another vendor', () => {
    expect(shownModel({ manufacturer: 'aruba', model: 'c1300', dialect: 'cisco-cbs' }).id).toBe('aos-s');
  });

  it('offers a second OS only on Extreme Universal', () => {
    const multi = DeviceCatalogue.flatMap((v) => v.models).filter((m) => m.dialects.length > 1);
    expect(multi.map((m) => m.id)).toEqual(['universal']);
    expect(dialectLabels[multi[0].dialects[0]]).toBe('Switch Engine (EXOS)');
  });
});
