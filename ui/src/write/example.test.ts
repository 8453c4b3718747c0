import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import { configJson, importConfigText } from './config';

// The example document the help points to imports without loss: exporting it
// again gives the file back byte for byte.
it('imports the example document cleanly', () => {
  const text = readFileSync(resolve(process.cwd(), '../docs/config-example.json'), 'utf8');
  const doc = importConfigText(text);
  expect(doc.vlans.map((v) => v.id)).toEqual([10, 11, 20, 99]);
  expect([...doc.portProfiles.keys()]).toEqual(['dante-primary', 'dante-secondary', 'control', 'uplink']);
  expect(configJson(doc)).toBe(text);
});
