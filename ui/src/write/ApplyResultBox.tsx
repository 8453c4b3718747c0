import type { ApplyResult } from '../bridge';

export function ApplyResultBox({ result }: { result: ApplyResult }) {
  const skipped = result.skipped ?? [];
  return (
    <div className={`message inline ${result.error ? 'error' : 'notice'}`} role="status">
      <div className="message-text">
        {result.error ? (
          <>
            Stopped after {result.sent} of {result.total} commands. The switch rejected{' '}
            <code>{result.failedCommand}</code>: {result.error}
            <br />
            Nothing after that line was sent
            {result.saved ? '' : ', and nothing was saved to the startup config'}.
          </>
        ) : (
          <>
            Sent {result.sent} of {result.total} commands
            {result.saved ? ' and saved to the startup config' : ''}.
          </>
        )}
        {skipped.length > 0 && (
          <>
            <br />
            This model doesn't support{' '}
            {skipped.length === 1 ? 'this setting, so it was skipped' : 'these settings, so they were skipped'}:{' '}
            {skipped.join('; ')}
          </>
        )}
        <br />
        <span className="muted">Backup of the previous running config: {result.backupPath}</span>
      </div>
    </div>
  );
}
