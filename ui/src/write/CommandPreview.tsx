import type { ApplyResult, RenderResult } from '../bridge';
import { ApplyResultBox } from './ApplyResultBox';

export function CommandPreview(props: {
  preview: RenderResult | null;
  previewError: string | null;
  applyResult: ApplyResult | null;
  save: boolean;
  onSaveChange: (save: boolean) => void;
  canSend: boolean;
  connected: boolean;
  onSaveCommands: () => void;
  onSend: () => void;
}) {
  const { preview } = props;
  return (
    <aside className="write-preview">
      <div className="actions">
        <label className="check">
          <input type="checkbox" checked={props.save} onChange={(e) => props.onSaveChange(e.target.checked)} />
          Save to startup config
        </label>
        <button type="button" disabled={!preview} onClick={props.onSaveCommands}>
          Save commands…
        </button>
        <button
          type="button"
          className="primary"
          disabled={!props.canSend}
          title={props.connected ? undefined : 'Connect to a switch first'}
          onClick={props.onSend}
        >
          Send to switch
        </button>
      </div>
      {props.previewError !== null && <p className="message error inline">{props.previewError}</p>}
      {preview?.warnings.map((w, i) => (
        <p key={i} className="message notice inline">
          {w}
        </p>
      ))}
      {props.applyResult && <ApplyResultBox result={props.applyResult} />}
      <pre className="output preview-script">{preview ? preview.script || 'Nothing to send yet.' : ''}</pre>
    </aside>
  );
}
