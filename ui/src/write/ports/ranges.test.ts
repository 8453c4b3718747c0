import { describe, expect, it } from 'vitest';
import { compressPortNames, expandPortRange, formatVlanList, parseVlanList, portOwners } from './ranges';

const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

describe('parseVlanList', () => {
  it.each([
    ['10,20-22 30', [10, 20, 21, 22, 30]],
    ['5-3', []],
    ['abc', []],
    ['', []],
    [' ,, 7 ,7', [7, 7]],
    ['1-2-3 4', [4]],
    ['1-5000', range(1, 4094)],
    ['4000-4100 1-5000 7', range(4000, 4100).concat(range(1, 3993))],
  ])('%j', (text, want) => {
    expect(parseVlanList(text)).toEqual(want);
  });
});

describe('formatVlanList', () => {
  it.each([
    [[30, 10, 11, 12, 10], '10-12,30'],
    [[7], '7'],
    [[4094, 4093], '4093-4094'],
    [[], ''],
    [undefined, ''],
  ])('%j', (numbers, want) => {
    expect(formatVlanList(numbers)).toBe(want);
  });
});

describe('compressPortNames', () => {
  it.each([
    [['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/4', 'gi1/0/7', 'te1/0/1'], 'gi1/0/1-4,gi1/0/7,te1/0/1'],
    [['te1/0/2', 'gi1/0/1', 'te1/0/1', 'gi1/0/2'], 'te1/0/1-2,gi1/0/1-2'],
    [['mgmt', '3', '1', '2'], '1-3,mgmt'],
    [[], ''],
  ])('%j', (names, want) => {
    expect(compressPortNames(names)).toBe(want);
  });
});

describe('expandPortRange', () => {
  const known = ['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/10', 'te1/0/1', 'te1/0/2', 'po1'];
  it.each([
    ['1-2', ['gi1/0/1', 'gi1/0/2', 'te1/0/1', 'te1/0/2', 'po1']],
    ['GI1/0/1-2', ['gi1/0/1', 'gi1/0/2']],
    [' te1/0/2 , gi1/0/10', ['gi1/0/10', 'te1/0/2']],
    ['3,1', ['gi1/0/1', 'gi1/0/3', 'te1/0/1', 'po1']],
    ['2-1', []],
    ['x, , gi1/0/', []],
    ['1-4000000000', known],
  ])('%j', (text, want) => {
    expect(expandPortRange(text, known)).toEqual(want);
  });

  it('gives each port to the last row that covers it', () => {
    const owners = portOwners(['1-2', 'gi1/0/2', 'nothing'], ['gi1/0/1', 'gi1/0/2', 'te1/0/1', 'te1/0/2']);
    expect([...owners]).toEqual([
      ['gi1/0/1', 0],
      ['gi1/0/2', 1],
      ['te1/0/1', 0],
      ['te1/0/2', 0],
    ]);
  });
});
