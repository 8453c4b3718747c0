import { memo, useRef } from 'react';
import type { DhcpPool, Vlan } from './config';
import { DhcpPoolRow } from './DhcpPoolRow';
import { VlanRow } from './VlanRow';
import { WindowedBody } from './WindowedBody';

// The two long tables of the form, skipped by React while their rows stay
// the same objects.

export const VlanTable = memo(function VlanTable(props: {
  vlans: Vlan[];
  onChange: (index: number, change: (v: Vlan) => void) => void;
  onDelete: (index: number) => void;
}) {
  if (props.vlans.length === 0) return null;
  return (
    <table className="edit fixed vlan-table">
      {/* The ID column's width in the table's font, the fields' own. */}
      <colgroup>
        <col className="id" />
      </colgroup>
      <thead>
        <tr>
          <th>ID</th>
          <th>Name</th>
          <th>IP address/prefix</th>
          <th>IGMP snooping</th>
          <th>Querier</th>
          <th>Immediate leave</th>
          <th>Remove</th>
          <th />
        </tr>
      </thead>
      <WindowedBody
        count={props.vlans.length}
        columns={8}
        row={(i) => <VlanRow key={i} vlan={props.vlans[i]} index={i} onChange={props.onChange} onDelete={props.onDelete} />}
      />
    </table>
  );
});

// The columns of the pool table's two parts, the same in both.
function PoolColumns() {
  return (
    <colgroup>
      <col span={6} />
      <col className="lease" />
      <col className="remove" />
      <col className="delete" />
    </colgroup>
  );
}

export const PoolTable = memo(function PoolTable(props: {
  pools: DhcpPool[];
  generation: number;
  onChange: (index: number, change: (p: DhcpPool) => void) => void;
  onDelete: (index: number) => void;
}) {
  const head = useRef<HTMLDivElement>(null);
  if (props.pools.length === 0) return null;
  // The rows scroll sideways in a box of their own. The head lies outside
  // it, so that it sticks to the panel rather than to that box, and follows
  // the box's sideways scroll.
  return (
    <div className="pool-tables">
      <div className="pool-head" ref={head}>
        <table className="edit pool-table">
          <PoolColumns />
          <thead>
            <tr>
              <th>Name</th>
              <th>Network/prefix</th>
              <th>First address</th>
              <th>Last address</th>
              <th>Gateway</th>
              <th>DNS servers</th>
              <th>Lease (days)</th>
              <th>Remove</th>
              <th />
            </tr>
          </thead>
        </table>
      </div>
      <div
        className="table-scroll"
        onScroll={(e) => {
          if (head.current) head.current.scrollLeft = e.currentTarget.scrollLeft;
        }}
      >
        <table className="edit pool-table">
          <PoolColumns />
          <tbody>
            {props.pools.map((pool, i) => (
              <DhcpPoolRow
                key={`${props.generation}-${i}`}
                pool={pool}
                index={i}
                onChange={props.onChange}
                onDelete={props.onDelete}
              />
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
});
