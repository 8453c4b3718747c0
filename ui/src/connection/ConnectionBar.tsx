import { useCallback, useEffect, useRef, useState } from 'react';
import { api, type Dialect, type SerialPortEntry, type TransportKind } from '../bridge';
import { defaultBaud } from '../frame/catalogue';
import { errorText } from '../lib';
import { baudRates, buildConnectRequest, choosePort, portLabel } from './request';
import { texts } from './texts';

interface Props {
  dialect: Dialect;
  connected: boolean;
  busy: boolean;
  setBusy: (text: string | null) => void;
  onError: (text: string) => void;
  onConnected: (prompt: string, parsersVerified: boolean, kind: TransportKind) => void;
  onDisconnected: () => void;
}

export function ConnectionBar({ dialect, connected, busy, setBusy, onError, onConnected, onDisconnected }: Props) {
  const [kind, setKind] = useState<TransportKind>('serial');
  const [ports, setPorts] = useState<SerialPortEntry[]>([]);
  const [port, setPort] = useState('');
  const [baud, setBaud] = useState(defaultBaud[dialect]);
  const [host, setHost] = useState('');
  const [user, setUser] = useState('cisco');
  const [password, setPassword] = useState('');
  const [enablePassword, setEnablePassword] = useState('');

  const reportError = useRef(onError);
  reportError.current = onError;

  // The list is fetched at mount and on the refresh button only.
  const refresh = useCallback(async () => {
    try {
      const list = await api.listSerialPorts();
      setPorts(list);
      setPort((chosen) => choosePort(list, chosen));
    } catch (e) {
      reportError.current(errorText(e));
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(() => {
    setBaud(defaultBaud[dialect]);
  }, [dialect]);

  const connect = async () => {
    const built = buildConnectRequest(
      { kind, port, baud, host, user, password, enablePassword },
      dialect,
    );
    if ('error' in built) {
      onError(built.error);
      return;
    }
    setBusy(texts.connecting);
    try {
      const result = await api.connect(built.request);
      onConnected(result.prompt, result.parsersVerified, kind);
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const disconnect = () => {
    onDisconnected();
    api.disconnect().catch(() => undefined);
  };

  const locked = connected || busy;
  return (
    <div className="connection">
      <label className="field">
        <span>{texts.connectVia}</span>
        <select value={kind} disabled={locked} onChange={(e) => setKind(e.target.value as TransportKind)}>
          <option value="serial">{texts.serial}</option>
          <option value="ssh">{texts.ssh}</option>
          <option value="telnet">{texts.telnet}</option>
        </select>
      </label>
      {kind === 'serial' ? (
        <>
          <label className="field">
            <span>{texts.port}</span>
            <span className="with-button">
              <select value={port} disabled={locked} onChange={(e) => setPort(e.target.value)}>
                {ports.length === 0 ? (
                  <option value="">{texts.noPorts}</option>
                ) : (
                  ports.map((p) => (
                    <option key={p.name} value={p.name}>
                      {portLabel(p)}
                    </option>
                  ))
                )}
              </select>
              <button type="button" title={texts.refreshPorts} disabled={locked} onClick={() => void refresh()}>
                ↻
              </button>
            </span>
          </label>
          <label className="field">
            <span>{texts.baud}</span>
            <select value={baud} disabled={locked} onChange={(e) => setBaud(Number(e.target.value))}>
              {baudRates.map((b) => (
                <option key={b} value={b}>
                  {b}
                </option>
              ))}
            </select>
          </label>
        </>
      ) : (
        <label className="field">
          <span>{texts.host}</span>
          <input
            type="text"
            value={host}
            placeholder={texts.hostPlaceholder}
            disabled={locked}
            onChange={(e) => setHost(e.target.value)}
          />
        </label>
      )}
      <label className="field">
        <span>{texts.user}</span>
        <input type="text" value={user} disabled={locked} onChange={(e) => setUser(e.target.value)} />
      </label>
      <label className="field">
        <span>{texts.password}</span>
        <input type="password" value={password} disabled={locked} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <label className="field">
        <span>{texts.enablePassword}</span>
        <input
          type="password"
          value={enablePassword}
          placeholder={texts.enablePlaceholder}
          disabled={locked}
          onChange={(e) => setEnablePassword(e.target.value)}
        />
      </label>
      {connected ? (
        <button type="button" className="danger" onClick={disconnect}>
          {texts.disconnect}
        </button>
      ) : (
        <button type="button" className="primary" disabled={busy} onClick={() => void connect()}>
          {texts.connect}
        </button>
      )}
    </div>
  );
}
