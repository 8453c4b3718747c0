import { texts } from './texts';

interface Props {
  connected: boolean;
  prompt: string;
  busy: string | null;
  parsersVerified: boolean;
}

export function StatusBar({ connected, prompt, busy, parsersVerified }: Props) {
  return (
    <div className="statusbar">
      <span className={connected ? 'dot on' : 'dot'} />
      <span>{connected ? texts.connected(prompt) : texts.notConnected}</span>
      {busy !== null && <span className="busy">{busy}</span>}
      {connected && !parsersVerified && <span className="warn">{texts.bestEffort}</span>}
    </div>
  );
}
