import { memo, useState } from 'react';
import type { DhcpPool } from './config';
import { setText } from './config';
import { sameJson } from './sameJson';

type Change = (pool: DhcpPool) => void;

function DhcpPoolRowView(props: {
  pool: DhcpPool;
  index: number;
  onChange: (index: number, change: Change) => void;
  onDelete: (index: number) => void;
}) {
  const { pool, index } = props;
  const change = (c: Change) => props.onChange(index, c);
  const removed = pool.remove === true;
  const [dnsText, setDnsText] = useState(() => (pool.dns ?? []).join(', '));
  const address = (key: 'start' | 'end' | 'gateway', label: string, placeholder: string) => (
    <td>
      <input
        type="text"
        aria-label={label}
        placeholder={placeholder}
        disabled={removed}
        value={pool[key] ?? ''}
        onChange={(e) => {
          const text = e.target.value.trim();
          change((p) => setText(p, key, text));
        }}
      />
    </td>
  );
  return (
    <tr className={removed ? 'removed' : undefined}>
      <td>
        <input
          type="text"
          aria-label="Name"
          value={pool.name ?? ''}
          onChange={(e) => {
            const text = e.target.value.replace(/\s+/g, '-');
            change((p) => {
              p.name = text;
            });
          }}
        />
      </td>
      <td>
        <input
          type="text"
          aria-label="Network/prefix"
          placeholder="e.g. 10.10.20.0/24"
          disabled={removed}
          value={pool.network ?? ''}
          onChange={(e) => {
            const text = e.target.value.trim();
            change((p) => {
              p.network = text;
            });
          }}
        />
      </td>
      {address('start', 'First address', 'e.g. 10.10.20.100')}
      {address('end', 'Last address', 'e.g. 10.10.20.199')}
      {address('gateway', 'Gateway', 'e.g. 10.10.20.1')}
      <td>
        <input
          type="text"
          aria-label="DNS servers"
          placeholder="e.g. 8.8.8.8, 1.1.1.1"
          disabled={removed}
          value={dnsText}
          onChange={(e) => setDnsText(e.target.value)}
          onBlur={() => {
            const dns = dnsText.split(/[\s,]+/).filter((s) => s !== '');
            if (sameJson(dns, pool.dns ?? [])) return;
            change((p) => {
              p.dns = dns;
            });
          }}
        />
      </td>
      <td>
        <input
          type="number"
          aria-label="Lease (days)"
          min={1}
          max={365}
          placeholder="1"
          disabled={removed}
          value={pool.leaseDays ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            change((p) => {
              if (text === '') delete p.leaseDays;
              else p.leaseDays = Number(text);
            });
          }}
        />
      </td>
      <td>
        <input
          type="checkbox"
          aria-label="Remove"
          title="Delete this pool from the switch"
          checked={removed}
          onChange={(e) => {
            const checked = e.target.checked;
            change((p) => {
              if (checked) p.remove = true;
              else delete p.remove;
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

export const DhcpPoolRow = memo(DhcpPoolRowView, (a, b) => a.index === b.index && sameJson(a.pool, b.pool));
