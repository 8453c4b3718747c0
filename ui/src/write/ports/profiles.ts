import type { PortConfigEntry, PortConfigResult } from '../../bridge';
import type { NetConfig, PortAssignment, PortSettings } from '../config';
import { dashWhitespace } from '../config';
import { compressPortNames, formatVlanList } from './ranges';

export const profilePalette = [
  '#1f6feb',
  '#2e7d32',
  '#c77700',
  '#8e24aa',
  '#00838f',
  '#c62828',
  '#5d4037',
  '#3949ab',
];
export const noProfileColor = '#78828f';

export function profileColor(profiles: readonly string[], profile: string | undefined): string {
  if (profile === undefined) return noProfileColor;
  const i = profiles.indexOf(profile);
  return i < 0 ? noProfileColor : profilePalette[i % profilePalette.length];
}

export function profileFromPort(entry: PortConfigEntry): PortSettings | null {
  const trust = entry.qosTrust === true ? true : undefined;
  let s: PortSettings;
  if (entry.mode === 'trunk' || entry.mode === 'general') {
    s = { mode: 'trunk', nativeVlan: entry.nativeVlan };
    s.tagged = [...(entry.tagged ?? [])].sort((a, b) => a - b);
  } else if (entry.mode === 'access' || entry.vlan !== undefined) {
    s = { mode: 'access', vlan: entry.vlan ?? 1 };
  } else if (trust) {
    s = {};
  } else {
    return null;
  }
  s.qosTrust = trust;
  for (const k of Object.keys(s) as (keyof PortSettings)[]) if (s[k] === undefined) delete s[k];
  return s;
}

export function sameProfile(a: PortSettings, b: PortSettings): boolean {
  return (
    (a.mode ?? null) === (b.mode ?? null) &&
    (a.vlan ?? null) === (b.vlan ?? null) &&
    (a.nativeVlan ?? null) === (b.nativeVlan ?? null) &&
    formatVlanList(a.tagged) === formatVlanList(b.tagged) &&
    (a.qosTrust ?? false) === (b.qosTrust ?? false)
  );
}

export function profileNameFor(settings: PortSettings, vlanNames: Record<string, string>): string {
  if (settings.mode === 'trunk') return 'trunk';
  if (settings.vlan !== undefined) {
    const named = Object.prototype.hasOwnProperty.call(vlanNames, String(settings.vlan))
      ? dashWhitespace(String(vlanNames[String(settings.vlan)]).trim().toLowerCase())
      : '';
    return named !== '' ? named : `vlan${settings.vlan}`;
  }
  return 'qos-trust';
}

// Replaces the document's port rows with the switch's ports, grouped by
// profile, description and shutdown; matching profiles are reused.
export function importPortConfig(doc: NetConfig, result: PortConfigResult, sorted: readonly string[]) {
  const position = new Map(sorted.map((n, i) => [n, i]));
  const pos = (n: string) => position.get(n) ?? sorted.length;
  const groups = new Map<string, { profile?: string; description?: string; shutdown: boolean; names: string[] }>();
  for (const entry of result.ports) {
    const settings = profileFromPort(entry);
    let profile: string | undefined;
    if (settings) {
      for (const [name, existing] of doc.portProfiles) {
        if (sameProfile(existing, settings)) {
          profile = name;
          break;
        }
      }
      if (profile === undefined) {
        const base = profileNameFor(settings, result.vlanNames ?? {});
        profile = base;
        for (let n = 2; doc.portProfiles.has(profile); n++) profile = `${base}-${n}`;
        doc.portProfiles.set(profile, settings);
      }
    }
    const description = entry.description ? entry.description : undefined;
    if (profile === undefined && description === undefined && !entry.shutdown) continue;
    const key = JSON.stringify([profile ?? null, description ?? null, entry.shutdown === true]);
    let group = groups.get(key);
    if (!group) {
      group = { profile, description, shutdown: entry.shutdown === true, names: [] };
      groups.set(key, group);
    }
    group.names.push(entry.name);
  }
  const rows = [...groups.values()].map((g) => {
    const names = [...g.names].sort((a, b) => pos(a) - pos(b));
    const row: PortAssignment = { range: compressPortNames(names) };
    if (g.profile !== undefined) row.profile = g.profile;
    if (g.description !== undefined) row.description = g.description;
    if (g.shutdown) row.shutdown = true;
    return { row, first: pos(names[0]) };
  });
  rows.sort((a, b) => a.first - b.first);
  doc.ports = rows.map((r) => r.row);
}

export function addProfile(doc: NetConfig) {
  let n = doc.portProfiles.size + 1;
  while (doc.portProfiles.has(`profile${n}`)) n++;
  doc.portProfiles.set(`profile${n}`, { mode: 'access', vlan: doc.vlans[0]?.id ?? 1 });
}

// The cleaned new name, or null when the rename is refused.
export function renameProfile(doc: NetConfig, from: string, to: string): string | null {
  const name = dashWhitespace(to.trim());
  if (name === '' || name === from || doc.portProfiles.has(name) || !doc.portProfiles.has(from)) {
    return null;
  }
  doc.portProfiles = new Map([...doc.portProfiles].map(([k, v]) => [k === from ? name : k, v]));
  for (const row of doc.ports) if (row.profile === from) row.profile = name;
  return name;
}

export function deleteProfile(doc: NetConfig, name: string) {
  doc.portProfiles.delete(name);
  for (const row of doc.ports) if (row.profile === name) delete row.profile;
}

export function setProfileMode(settings: PortSettings, mode: 'access' | 'trunk') {
  settings.mode = mode;
  if (mode === 'trunk') {
    settings.nativeVlan ??= 1;
    delete settings.vlan;
  } else {
    settings.vlan ??= 1;
    delete settings.nativeVlan;
    delete settings.tagged;
  }
}

export function addPortRow(doc: NetConfig) {
  const first = doc.portProfiles.keys().next();
  doc.ports.push(first.done ? { range: '' } : { range: '', profile: first.value });
}

// Shift-click adds the names between the most recently added one and the
// clicked one; a plain click toggles.
export function clickPort(selection: readonly string[], sorted: readonly string[], name: string, shift: boolean): string[] {
  if (shift && selection.length > 0) {
    const from = sorted.indexOf(selection[selection.length - 1]);
    const to = sorted.indexOf(name);
    if (from >= 0 && to >= 0) {
      const next = [...selection];
      const step = to >= from ? 1 : -1;
      for (let i = from; i !== to + step; i += step) if (!next.includes(sorted[i])) next.push(sorted[i]);
      return next;
    }
  }
  return selection.includes(name) ? selection.filter((n) => n !== name) : [...selection, name];
}

export function assignRow(sorted: readonly string[], selection: readonly string[], profile: string, description: string): PortAssignment {
  const chosen = sorted.filter((n) => selection.includes(n));
  const row: PortAssignment = { range: compressPortNames(chosen) };
  if (profile !== '') row.profile = profile;
  if (description.trim() !== '') row.description = description.trim();
  return row;
}
