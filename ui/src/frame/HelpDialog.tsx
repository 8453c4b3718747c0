import { useEffect, useRef, useState } from 'react';
import { api, appVersion } from '../bridge';
import { errorText } from '../lib';
import { HelpSections } from './helpSections';
import { texts } from './texts';

interface Props {
  onClose: () => void;
  onUpdate: (version: string) => void;
}

export function HelpDialog({ onClose, onUpdate }: Props) {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState('');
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
    setStatus(texts.checking);
    try {
      const info = await api.updateCheck();
      if (info) {
        onUpdate(info.version);
        onClose();
      } else {
        setStatus(texts.latest);
      }
    } catch (e) {
      setStatus(texts.checkFailed(errorText(e)));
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
          <span className="update-status">{status}</span>
        </div>
      </div>
    </div>
  );
}
