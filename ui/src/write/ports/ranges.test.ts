import { describe, expect, it } from 'vitest';
import { compressPortNames, expandPortRange, formatVlanList, parseVlanList, portOwners, portPrefix } from './ranges';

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
    // Past 2^53 - 1 a number cannot be counted up one at a time.
    ['99999999999999999999', []],
    ['9007199254740991', [9007199254740991]],
    ['9007199254740992 5', [5]],
    ['9007199254740990-99999999999999999999 7', [7]],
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
  // The map shows what the script sends: a bare number is sent with the
  // dialect's prefix and names that port alone.
  const known = ['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/10', 'te1/0/1', 'te1/0/2', 'po1', 'Gi1/1/4'];
  it.each([
    ['1-2', 'gi1/0/', ['gi1/0/1', 'gi1/0/2']],
    ['1-12', 'gi1/0/', ['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/10']],
    ['3-4', 'gi1/1/', ['Gi1/1/4']],
    ['GI1/0/1-2', 'gi1/0/', ['gi1/0/1', 'gi1/0/2']],
    [' te1/0/2 , gi1/0/10', 'gi1/0/', ['gi1/0/10', 'te1/0/2']],
    ['te1/0/1-2, 3', 'gi1/0/', ['gi1/0/3', 'te1/0/1', 'te1/0/2']],
    ['gi1/1/4', 'gi1/0/', ['Gi1/1/4']],
    ['3,1', 'gi1/0/', ['gi1/0/1', 'gi1/0/3']],
    ['po1', 'gi1/0/', ['po1']],
    ['2-1', 'gi1/0/', []],
    ['1-2-3', 'gi1/0/', []],
    ['x, , gi1/0/', 'gi1/0/', []],
    ['1-4000000000', 'gi1/0/', ['gi1/0/1', 'gi1/0/2', 'gi1/0/3', 'gi1/0/10']],
  ])('%j with the prefix %s', (text, prefix, want) => {
    expect(expandPortRange(text, known, prefix)).toEqual(want);
  });

  it('takes the prefix the renderer writes for the dialect', () => {
    expect(portPrefix('cisco-sg300')).toBe('gi1/1/');
    expect(portPrefix('cisco-cbs')).toBe('gi1/0/');
    expect(portPrefix('cisco-cbs-lite')).toBe('gi1/0/');
  });

  it('gives each port to the last row that covers it', () => {
    const owners = portOwners(
      ['1-2', 'gi1/0/2', 'nothing', 'te1/0/2'],
      ['gi1/0/1', 'gi1/0/2', 'te1/0/1', 'te1/0/2'],
      'gi1/0/',
    );
    expect([...owners]).toEqual([
      ['gi1/0/1', 0],
      ['gi1/0/2', 1],
      ['te1/0/2', 3],
    ]);
  });
});
