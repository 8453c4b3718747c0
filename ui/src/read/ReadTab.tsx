import { useMemo, useState } from 'react';
import {
  api,
  saveTextWithDialog,
  type ArpEntry,
  type MacEntry,
  type MulticastEntry,
  type ShowTable,
} from '../bridge';
import { errorText, fileStamp, fileStem } from '../lib';
import { exportName, macTableCsv, multicastCsv, querierCsv } from './exports';
import { MacTable } from './MacTable';
import { MacFilter, mergeIps, rowIps, sortMacRows, type IpByMac } from './macRows';
import { guessMulticastGroup } from './multicast';
import {
  arpNotice,
  busyTexts,
  countText,
  emptyText,
  noGroupsText,
  noTableText,
  nothingReturnedText,
  savedNotice,
  scanNotice,
  subTabs,
  type SubTab,
} from './texts';
import './read.css';

export interface ReadTabProps {
  connected: boolean;
  busy: boolean;
  prompt: string;
  setBusy: (text: string | null) => void;
  onError: (text: string) => void;
  onNotice: (text: string) => void;
}

export function EmptyState({ connected, what }: { connected: boolean; what: string }) {
  return <p className="muted empty">{emptyText(connected, what)}</p>;
}

export function ReadTab({ connected, busy, prompt, setBusy, onError, onNotice }: ReadTabProps) {
  const [tab, setTab] = useState<SubTab>('config');
  const [runningConfig, setRunningConfig] = useState('');
  const [macRows, setMacRows] = useState<MacEntry[]>([]);
  const [ipByMac, setIpByMac] = useState<IpByMac>(() => new Map());
  const [multicast, setMulticast] = useState<MulticastEntry[]>([]);
  const [multicastPulled, setMulticastPulled] = useState(false);
  const [querier, setQuerier] = useState<ShowTable | null>(null);
  const [showRaw, setShowRaw] = useState(false);
  const [filter, setFilter] = useState('');
  const [hideOwn, setHideOwn] = useState(true);
  const [subnet, setSubnet] = useState('');

  const locked = !connected || busy;
  const sorted = useMemo(() => sortMacRows(macRows), [macRows]);
  const ips = useMemo(() => rowIps(sorted, ipByMac), [sorted, ipByMac]);
  const filterer = useMemo(() => new MacFilter(sorted, ips, hideOwn), [sorted, ips, hideOwn]);
  const shown = useMemo(() => filterer.shown(filter), [filterer, filter]);

  // Runs one switch operation under the busy text; a failure is shown and
  // leaves what was there before.
  async function pull<T>(busyText: string, call: () => Promise<T>, store: (value: T) => void) {
    setBusy(busyText);
    try {
      const answer = await call();
      // Large tables are timed from here to the drawn table.
      performance.mark('read-answer');
      store(answer);
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(null);
    }
  }

  function mergeAnswer(notice: (n: number) => string) {
    return (entries: ArpEntry[]) => {
      setIpByMac((m) => mergeIps(m, entries));
      onNotice(notice(entries.length));
    };
  }

  async function save(what: string, ext: 'txt' | 'csv', contents: string) {
    const name = exportName(fileStem(prompt), what, fileStamp(), ext);
    try {
      const path = await saveTextWithDialog(name, contents, ext, ext === 'txt' ? 'Text' : 'CSV');
      if (path) onNotice(savedNotice(path));
    } catch (e) {
      onError(errorText(e));
    }
  }

  const querierRows = (querier?.rows.length ?? 0) > 0;

  return (
    <section className="read">
      <nav className="subtabs">
        {subTabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            className={tab === id ? 'active' : undefined}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </nav>

      {tab === 'config' && (
        <>
          <div className="actions">
            <button
              type="button"
              className="primary"
              disabled={locked}
              onClick={() => pull(busyTexts.config, api.readRunningConfig, setRunningConfig)}
            >
              Pull running config
            </button>
            <button
              type="button"
              disabled={runningConfig === ''}
              onClick={() => save('running-config', 'txt', runningConfig)}
            >
              Save to file…
            </button>
          </div>
          {runningConfig !== '' ? (
            <pre className="output">{runningConfig}</pre>
          ) : (
            <EmptyState connected={connected} what="the running config" />
          )}
        </>
      )}

      {tab === 'mac' && (
        <>
          <div className="actions">
            <button
              type="button"
              className="primary"
              disabled={locked}
              onClick={() => pull(busyTexts.mac, api.readMacTable, setMacRows)}
            >
              Pull MAC table
            </button>
            <button
              type="button"
              title="Uses the switch's own ARP table"
              disabled={locked || macRows.length === 0}
              onClick={() => pull(busyTexts.arp, api.readArp, mergeAnswer(arpNotice))}
            >
              Resolve IPs (switch ARP)
            </button>
            <input
              type="text"
              aria-label="Subnet"
              placeholder="Subnet, e.g. 10.10.20.0/24"
              title="Pings every address from this computer, then reads this computer's ARP cache"
              value={subnet}
              onChange={(e) => setSubnet(e.target.value)}
            />
            <button
              type="button"
              disabled={busy || macRows.length === 0 || subnet.trim() === ''}
              onClick={() =>
                pull(
                  busyTexts.scan(subnet),
                  () => api.scanSubnet(subnet),
                  mergeAnswer((n) => scanNotice(n, subnet)),
                )
              }
            >
              Scan subnet
            </button>
            <button
              type="button"
              disabled={shown.length === 0}
              onClick={() => save('mac-table', 'csv', macTableCsv(shown, ipByMac))}
            >
              Export CSV…
            </button>
          </div>
          <div className="actions">
            <input
              type="text"
              aria-label="Filter"
              placeholder="Filter by port, MAC, IP or VLAN"
              value={filter}
              onChange={(e) => setFilter(e.target.value)}
            />
            <label className="check">
              <input
                type="checkbox"
                checked={hideOwn}
                onChange={(e) => setHideOwn(e.target.checked)}
              />
              Hide the switch's own MACs
            </label>
            <span className="muted count">{countText(shown.length, macRows.length)}</span>
          </div>
          {macRows.length > 0 ? (
            <MacTable rows={shown} ipByMac={ipByMac} />
          ) : (
            <EmptyState connected={connected} what="the MAC address table" />
          )}
        </>
      )}

      {tab === 'multicast' && (
        <>
          <div className="actions">
            <button
              type="button"
              className="primary"
              disabled={locked}
              onClick={() =>
                pull(busyTexts.multicast, api.readMulticast, (rows) => {
                  setMulticast(rows);
                  setMulticastPulled(true);
                })
              }
            >
              Pull multicast groups
            </button>
            <button
              type="button"
              disabled={multicast.length === 0}
              onClick={() => save('multicast', 'csv', multicastCsv(multicast))}
            >
              Export CSV…
            </button>
          </div>
          {multicast.length > 0 ? (
            <table>
              <thead>
                <tr>
                  <th>VLAN</th>
                  <th>Group</th>
                  <th>Probably</th>
                  <th>Ports</th>
                </tr>
              </thead>
              <tbody>
                {multicast.map((r, i) => (
                  <tr key={i}>
                    <td>{r.vlan ?? ''}</td>
                    <td className="mono">{r.group}</td>
                    <td className="muted">{guessMulticastGroup(r.group)}</td>
                    <td>{r.ports.join(', ')}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : multicastPulled ? (
            <p className="muted empty">{noGroupsText}</p>
          ) : (
            <EmptyState connected={connected} what="IGMP snooping groups" />
          )}
        </>
      )}

      {tab === 'querier' && (
        <>
          <div className="actions">
            <button
              type="button"
              className="primary"
              disabled={locked}
              onClick={() => pull(busyTexts.querier, api.readQuerier, setQuerier)}
            >
              Pull querier status
            </button>
            <button
              type="button"
              disabled={!querierRows}
              onClick={() => querier && save('querier', 'csv', querierCsv(querier))}
            >
              Export CSV…
            </button>
            {querierRows && (
              <label className="check">
                <input
                  type="checkbox"
                  checked={showRaw}
                  onChange={(e) => setShowRaw(e.target.checked)}
                />
                Show the switch's raw output
              </label>
            )}
          </div>
          {querier === null ? (
            <EmptyState connected={connected} what="the IGMP querier status" />
          ) : querierRows && !showRaw ? (
            <table>
              <thead>
                <tr>
                  {querier.headers.map((h, i) => (
                    <th key={i}>{h}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {querier.rows.map((r, i) => (
                  <tr key={i}>
                    {r.map((c, j) => (
                      <td key={j}>{c}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          ) : (
            <>
              {!querierRows && <p className="muted">{noTableText(querier.command)}</p>}
              <pre className="output">{querier.raw.trim() || nothingReturnedText}</pre>
            </>
          )}
        </>
      )}
    </section>
  );
}
