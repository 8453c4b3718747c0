import { texts } from './texts';

export interface UpdateState {
  version: string;
  error: string | null;
}

interface Props {
  update: UpdateState;
  onRetry: () => void;
  onLater: () => void;
}

export function UpdateBanner({ update, onRetry, onLater }: Props) {
  if (update.error === null) return <div className="banner">{texts.installing(update.version)}</div>;
  return (
    <div className="banner">
      <span>{texts.installFailed(update.version, update.error)}</span>
      <button type="button" onClick={onRetry}>
        {texts.tryAgain}
      </button>
      <button type="button" onClick={onLater}>
        {texts.later}
      </button>
    </div>
  );
}
