import { useCallback, useEffect, useRef, useState } from 'react';
import { api, onSessionClosed, type Dialect, type TransportKind } from './bridge';
import { ConnectionBar } from './connection/ConnectionBar';
import { TerminalPanel } from './connection/TerminalPanel';
import { texts as connectionTexts } from './connection/texts';
import { HelpDialog } from './frame/HelpDialog';
import { MessageLine, type Message } from './frame/MessageLine';
import { StatusBar } from './frame/StatusBar';
import { Toolbar } from './frame/Toolbar';
import { UpdateBanner, type UpdateState } from './frame/UpdateBanner';
import { chooseDialect, chooseManufacturer, chooseModel, defaultSelection } from './frame/selection';
import { texts } from './frame/texts';
import { ReadTab } from './read/ReadTab';
import { errorText } from './lib';
import { WriteTab } from './write/WriteTab';

type Tab = 'read' | 'write';

export function App() {
  const [selection, setSelection] = useState(defaultSelection);
  const [tab, setTab] = useState<Tab>('read');
  const [update, setUpdate] = useState<UpdateState | null>(null);
  // An install waits here while a switch operation runs: a restart in the
  // middle of one could leave the switch half-configured.
  const [installWaiting, setInstallWaiting] = useState<string | null>(null);
  // Switch operations that have begun but set no busy text yet, such as a
  // send while its question is open: the install waits for these too.
  const [operations, setOperations] = useState(0);
  // Whether an install is waiting or running, also before React renders.
  const installingNow = useRef(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [connected, setConnectedState] = useState(false);
  const [prompt, setPrompt] = useState('');
  const [connectionKind, setConnectionKind] = useState<TransportKind | null>(null);
  const [parsersVerified, setParsersVerified] = useState(true);
  const [busyText, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<Message | null>(null);

  // The session-closed handler must see a Disconnect at once, before React
  // renders again.
  const connectedNow = useRef(false);
  const setConnected = (value: boolean) => {
    connectedNow.current = value;
    setConnectedState(value);
  };

  const { dialect } = selection;
  const installing = update !== null && update.error === null;
  // While an install runs no switch operation may start.
  const busy = busyText !== null || installing;
  const inputEnabled = connected && !busy;

  const onError = useCallback((text: string) => setMessage({ kind: 'error', text }), []);
  const onNotice = useCallback((text: string) => setMessage({ kind: 'notice', text }), []);

  const startInstall = useCallback((version: string) => {
    // One install at a time: a second one's answer would end the hold
    // while the first still runs.
    if (installingNow.current) return;
    installingNow.current = true;
    setUpdate({ version, error: null });
    setInstallWaiting(version);
  }, []);

  useEffect(() => {
    if (installWaiting === null || busyText !== null || operations > 0) return;
    const version = installWaiting;
    setInstallWaiting(null);
    api.updateInstall().then(
      // A successful install restarts the application and never answers:
      // an answer means there was nothing newer to install by now.
      () => {
        installingNow.current = false;
        setUpdate(null);
      },
      (e) => {
        installingNow.current = false;
        setUpdate({ version, error: errorText(e) });
      },
    );
  }, [installWaiting, busyText, operations]);

  // A switch operation from its first step (before its question) to its
  // end; none begins while an install waits or runs. Gives the function
  // that ends it, or null.
  const beginOperation = useCallback(() => {
    if (installingNow.current) return null;
    setOperations((n) => n + 1);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      setOperations((n) => n - 1);
    };
  }, []);

  useEffect(() => {
    let live = true;
    api.updateCheck().then(
      (info) => {
        if (live && info) startInstall(info.version);
      },
      () => undefined,
    );
    let unlisten: (() => void) | null = null;
    onSessionClosed(() => {
      if (!connectedNow.current) return;
      connectedNow.current = false;
      setConnectedState(false);
      setMessage({ kind: 'error', text: texts.sessionClosed });
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [startInstall]);

  const onConnected = useCallback((p: string, verified: boolean, kind: TransportKind) => {
    setConnected(true);
    setConnectionKind(kind);
    setPrompt(p);
    setParsersVerified(verified);
    setMessage(null);
  }, []);

  const onDisconnected = useCallback(() => setConnected(false), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);

  return (
    <div className="app">
      {update && (
        <UpdateBanner
          update={update}
          onRetry={() => startInstall(update.version)}
          onLater={() => setUpdate(null)}
        />
      )}
      <Toolbar
        selection={selection}
        locked={connected || busyText === connectionTexts.connecting}
        onManufacturer={(id) => setSelection((s) => chooseManufacturer(s, id))}
        onModel={(id) => setSelection((s) => chooseModel(s, id))}
        onDialect={(d: Dialect) => setSelection((s) => chooseDialect(s, d))}
        onHelp={() => setHelpOpen(true)}
      />
      <ConnectionBar
        dialect={dialect}
        connected={connected}
        busy={busy}
        setBusy={setBusy}
        onError={onError}
        onConnected={onConnected}
        onDisconnected={onDisconnected}
      />
      <StatusBar connected={connected} prompt={prompt} busy={busyText} parsersVerified={parsersVerified} />
      {message && <MessageLine message={message} onDismiss={() => setMessage(null)} />}
      <nav className="tabs">
        <button type="button" className={tab === 'read' ? 'active' : ''} onClick={() => setTab('read')}>
          {texts.tabRead}
        </button>
        <button type="button" className={tab === 'write' ? 'active' : ''} onClick={() => setTab('write')}>
          {texts.tabWrite}
        </button>
      </nav>
      <main className="panel">
        <div className="tab-pane" hidden={tab !== 'read'}>
          <ReadTab
            connected={connected}
            busy={busy}
            prompt={prompt}
            setBusy={setBusy}
            onError={onError}
            onNotice={onNotice}
          />
        </div>
        <div className="tab-pane" hidden={tab !== 'write'}>
          <WriteTab
            dialect={dialect}
            connected={connected}
            connectionKind={connectionKind}
            busy={busy}
            prompt={prompt}
            setBusy={setBusy}
            beginOperation={beginOperation}
            onError={onError}
            onNotice={onNotice}
          />
        </div>
      </main>
      <TerminalPanel inputEnabled={inputEnabled} />
      {helpOpen && <HelpDialog update={update} onClose={closeHelp} onUpdate={startInstall} />}
    </div>
  );
}
