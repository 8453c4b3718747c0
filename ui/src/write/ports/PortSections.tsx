import { memo, useMemo, useRef } from 'react';
import type { PortAssignment, PortSettings } from '../config';
import { PortProfileRow } from './PortProfileRow';
import { PortRow } from './PortRow';
import { WindowedBody } from '../WindowedBody';
import { profileColor } from './profiles';
import { portOwners } from './ranges';

export interface PortSectionsProps {
  portProfiles: Map<string, PortSettings>;
  ports: PortAssignment[];
  generation: number;
  portNames: string[];
  portPrefix: string;
  selection: string[];
  assignProfile: string;
  assignDescription: string;
  canLoad: boolean;
  onLoad: () => void;
  onPortClick: (name: string, shift: boolean) => void;
  onAssignProfile: (name: string) => void;
  onAssignDescription: (text: string) => void;
  onAssign: () => void;
  onAddProfile: () => void;
  onRenameProfile: (from: string, to: string) => string | null;
  onEditProfile: (name: string, change: (s: PortSettings) => void) => void;
  onDeleteProfile: (name: string) => void;
  onEditRow: (index: number, change: (r: PortAssignment) => void) => void;
  onDeleteRow: (index: number) => void;
  onAddRow: () => void;
}

const portLabel = (name: string) => /\d+$/.exec(name)?.[0] ?? name;

function PortSectionsView(props: PortSectionsProps) {
  const { portProfiles, ports, portNames, selection } = props;
  // Rows and profiles may be fresh copies of the same content; recompute
  // only when that content changes.
  const profileKey = JSON.stringify([...portProfiles.keys()]);
  const profiles = useMemo(() => JSON.parse(profileKey) as string[], [profileKey]);
  const rangesKey = JSON.stringify(ports.map((r) => r.range));
  const { portPrefix } = props;
  const owners = useMemo(
    () => portOwners(JSON.parse(rangesKey), portNames, portPrefix),
    [rangesKey, portNames, portPrefix],
  );
  const selected = new Set(selection);
  // Profile rows keep their identity across a rename, so the row and the
  // focus in it stay; a new form (generation) re-creates them.
  const rowIds = useRef({ next: 0, ids: new Map<string, number>() });
  const rowId = (name: string) => {
    const r = rowIds.current;
    let id = r.ids.get(name);
    if (id === undefined) r.ids.set(name, (id = r.next++));
    return id;
  };
  const rename = (from: string, to: string) => {
    const name = props.onRenameProfile(from, to);
    if (name !== null) {
      const { ids } = rowIds.current;
      ids.set(name, rowId(from));
      ids.delete(from);
    }
    return name;
  };
  const remove = (name: string) => {
    rowIds.current.ids.delete(name);
    props.onDeleteProfile(name);
  };

  return (
    <>
      <section>
        <h3>Port profiles</h3>
        {portProfiles.size > 0 && (
          <table className="edit profile-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Mode</th>
                <th>VLAN</th>
                <th>Tagged VLANs</th>
                <th>QoS trust</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {profiles.map((name) => (
                <PortProfileRow
                  key={`${props.generation}-${rowId(name)}`}
                  name={name}
                  color={profileColor(profiles, name)}
                  settings={portProfiles.get(name)!}
                  onRename={(to) => rename(name, to)}
                  onChange={(change) => props.onEditProfile(name, change)}
                  onDelete={() => remove(name)}
                />
              ))}
            </tbody>
          </table>
        )}
        <div className="actions">
          <button type="button" onClick={props.onAddProfile}>
            + Add profile
          </button>
        </div>
      </section>
      <section>
        <h3>Ports</h3>
        <div className="actions">
          <button type="button" disabled={!props.canLoad} onClick={props.onLoad}>
            Load ports from switch
          </button>
          {portNames.length === 0 && <span className="muted">Or type port ranges below, for example 1-8 or 1,3,5.</span>}
        </div>
        {portNames.length > 0 && (
          <>
            <div className="ports">
              {portNames.map((name) => {
                const owner = owners.get(name);
                const row = owner === undefined ? undefined : ports[owner];
                const color = row ? profileColor(profiles, row.profile) : undefined;
                let title = name;
                if (row) {
                  title += `: ${row.profile ?? 'custom'}`;
                  if (row.description) title += ` (${row.description})`;
                }
                const cls = ['port', selected.has(name) && 'selected', row && 'assigned'].filter(Boolean).join(' ');
                return (
                  <button
                    key={name}
                    type="button"
                    className={cls}
                    title={title}
                    style={color ? { borderColor: color, background: `${color}22` } : undefined}
                    onClick={(e) => props.onPortClick(name, e.shiftKey)}
                  >
                    {portLabel(name)}
                  </button>
                );
              })}
            </div>
            <div className="actions">
              <span>
                {selection.length > 0
                  ? `${selection.length} selected`
                  : 'Click ports to select, shift-click for a range.'}
              </span>
              <select
                aria-label="Profile to assign"
                value={props.assignProfile}
                onChange={(e) => props.onAssignProfile(e.target.value)}
              >
                <option value="">No profile</option>
                {profiles.map((p) => (
                  <option key={p} value={p}>
                    {p}
                  </option>
                ))}
              </select>
              <input
                type="text"
                placeholder="Description"
                value={props.assignDescription}
                onChange={(e) => props.onAssignDescription(e.target.value)}
              />
              <button type="button" className="primary" disabled={selection.length === 0} onClick={props.onAssign}>
                Assign
              </button>
            </div>
          </>
        )}
        {ports.length > 0 && (
          <table className="edit fixed port-table">
            <thead>
              <tr>
                <th>Ports</th>
                <th>Profile</th>
                <th>Description</th>
                <th>Shut down</th>
                <th />
              </tr>
            </thead>
            <WindowedBody
              count={ports.length}
              columns={5}
              row={(i) => (
                <PortRow
                  key={i}
                  row={ports[i]}
                  index={i}
                  profiles={profiles}
                  onChange={props.onEditRow}
                  onDelete={props.onDeleteRow}
                />
              )}
            />
          </table>
        )}
        <div className="actions">
          <button type="button" onClick={props.onAddRow}>
            + Add port row
          </button>
        </div>
      </section>
    </>
  );
}

export const PortSections = memo(PortSectionsView);
