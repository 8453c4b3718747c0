import { memo } from 'react';
import type { PortAssignment } from '../config';
import { setText } from '../config';
import { sameJson } from '../sameJson';

type Change = (row: PortAssignment) => void;

function PortRowView(props: {
  row: PortAssignment;
  index: number;
  profiles: readonly string[];
  onChange: (index: number, change: Change) => void;
  onDelete: (index: number) => void;
}) {
  const { row, index } = props;
  const change = (c: Change) => props.onChange(index, c);
  return (
    <tr>
      <td>
        <input
          type="text"
          aria-label="Ports"
          value={row.range}
          onChange={(e) => {
            const text = e.target.value;
            change((r) => {
              r.range = text;
            });
          }}
        />
      </td>
      <td>
        <select
          aria-label="Profile"
          value={row.profile ?? ''}
          onChange={(e) => {
            const profile = e.target.value;
            change((r) => setText(r, 'profile', profile));
          }}
        >
          <option value="">None</option>
          {row.profile !== undefined && !props.profiles.includes(row.profile) && (
            <option value={row.profile}>{row.profile}</option>
          )}
          {props.profiles.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
      </td>
      <td>
        <input
          type="text"
          aria-label="Description"
          value={row.description ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            change((r) => setText(r, 'description', text));
          }}
        />
      </td>
      <td>
        <input
          type="checkbox"
          aria-label="Shut down"
          checked={row.shutdown === true}
          onChange={(e) => {
            const checked = e.target.checked;
            change((r) => {
              if (checked) r.shutdown = true;
              else delete r.shutdown;
            });
          }}
        />
      </td>
      <td>
        <button type="button" className="icon" title="Remove row" onClick={() => props.onDelete(index)}>
          ✕
        </button>
      </td>
    </tr>
  );
}

export const PortRow = memo(
  PortRowView,
  (a, b) => a.index === b.index && a.profiles === b.profiles && sameJson(a.row, b.row),
);
