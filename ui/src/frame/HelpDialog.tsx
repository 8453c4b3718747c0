import { useEffect, useRef, useState } from 'react';
import { api, appVersion } from '../bridge';
import { errorText } from '../lib';
import { HelpSections } from './helpSections';
import { texts } from './texts';
import type { UpdateState } from './UpdateBanner';

interface Props {
  // The install the banner shows, if any.
  update: UpdateState | null;
  onClose: () => void;
  onUpdate: (version: string) => void;
}

// The latest status stands for "nothing newer was found"; it is worded when
// shown, so that it follows the banner while the dialog is open.
type Status = { kind: 'none' | 'checking' | 'latest' } | { kind: 'failed'; error: string };

function statusText(status: Status, update: UpdateState | null): string {
  switch (status.kind) {
    case 'none':
      return '';
    case 'checking':
      return texts.checking;
    case 'failed':
      return texts.checkFailed(status.error);
    case 'latest':
      // While an install waits, runs or has failed, the release the banner
      // names is still the newer one as far as the page knows: say what the
      // banner says rather than contradict it.
      if (update === null) return texts.latest;
      if (update.error === null) return texts.installing(update.version);
      return texts.installFailed(update.version, update.error);
  }
}

export function HelpDialog({ update, onClose, onUpdate }: Props) {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<Status>({ kind: 'none' });
  // A click on the overlay closes only when the press began there too: a
  // text selection dragged out of the dialog ends with a click on it.
  const pressedOnOverlay = useRef(false);

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && setVersion(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const check = async () => {
    setStatus({ kind: 'checking' });
    try {
      const info = await api.updateCheck();
      if (info) {
        onUpdate(info.version);
        onClose();
      } else {
        setStatus({ kind: 'latest' });
      }
    } catch (e) {
      setStatus({ kind: 'failed', error: errorText(e) });
    }
  };

  return (
    <div
      className="overlay"
      onMouseDown={(e) => {
        pressedOnOverlay.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressedOnOverlay.current) onClose();
      }}
    >
      <div className="dialog" role="dialog" aria-label={texts.helpTitle}>
        <div className="dialog-head">
          <h2>{texts.helpTitle}</h2>
          <button type="button" className="icon" aria-label={texts.closeHelp} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="dialog-body">
          {HelpSections.map((s) => (
            <section key={s.title}>
              <h3>{s.title}</h3>
              {s.body.map((p, i) => (
                <p key={i}>{p}</p>
              ))}
            </section>
          ))}
        </div>
        <div className="dialog-foot muted">
          <span>{version === null ? texts.product : `${texts.product} ${version}`}</span>
          <button type="button" onClick={check}>
            {texts.checkUpdates}
          </button>
          <span className="update-status">{statusText(status, update)}</span>
        </div>
      </div>
    </div>
  );
}
