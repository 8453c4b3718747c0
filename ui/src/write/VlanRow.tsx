import { memo } from 'react';
import type { Vlan, VlanIgmp } from './config';
import { setText } from './config';
import { sameJson } from './sameJson';

type Change = (vlan: Vlan) => void;

function VlanRowView(props: {
  vlan: Vlan;
  index: number;
  onChange: (index: number, change: Change) => void;
  onDelete: (index: number) => void;
}) {
  const { vlan, index } = props;
  const change = (c: Change) => props.onChange(index, c);
  const removed = vlan.remove === true;
  const igmpBox = (key: keyof VlanIgmp, label: string, title?: string) => (
    <td>
      <input
        type="checkbox"
        title={title}
        aria-label={label}
        disabled={removed}
        checked={vlan.igmp?.[key] === true}
        onChange={(e) => {
          const checked = e.target.checked;
          change((v) => {
            v.igmp = { ...v.igmp, [key]: checked };
          });
        }}
      />
    </td>
  );
  return (
    <tr className={removed ? 'removed' : undefined}>
      <td>
        <input
          type="number"
          min={1}
          max={4094}
          aria-label="ID"
          value={vlan.id === 0 ? '' : vlan.id}
          onChange={(e) => {
            const text = e.target.value;
            change((v) => {
              v.id = text === '' ? 0 : Number(text);
            });
          }}
        />
      </td>
      <td>
        <input
          type="text"
          aria-label="Name"
          disabled={removed}
          value={vlan.name ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            change((v) => {
              v.name = text;
            });
          }}
        />
      </td>
      <td>
        <input
          type="text"
          aria-label="IP address/prefix"
          placeholder="e.g. 10.10.20.1/24"
          disabled={removed}
          value={vlan.ip ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            change((v) => setText(v, 'ip', text));
          }}
        />
      </td>
      {igmpBox('snooping', 'IGMP snooping')}
      {igmpBox('querier', 'Querier')}
      {igmpBox('immediateLeave', 'Immediate leave', 'Stop forwarding a group to a port as soon as its device leaves, without waiting for a query')}
      <td>
        <input
          type="checkbox"
          aria-label="Remove"
          title="Delete this VLAN from the switch"
          checked={removed}
          onChange={(e) => {
            const checked = e.target.checked;
            change((v) => {
              if (checked) v.remove = true;
              else delete v.remove;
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

// Rows get a fresh copy of their VLAN on every edit of the document, so they
// compare by value; the callbacks are stable.
export const VlanRow = memo(VlanRowView, (a, b) => a.index === b.index && sameJson(a.vlan, b.vlan));
