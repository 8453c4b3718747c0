import { texts } from './texts';

export interface Message {
  kind: 'error' | 'notice';
  text: string;
}

export function MessageLine({ message, onDismiss }: { message: Message; onDismiss: () => void }) {
  return (
    <div className={`message ${message.kind}`} role={message.kind === 'error' ? 'alert' : 'status'}>
      <span className="message-text">{message.text}</span>
      <button type="button" className="icon" aria-label={texts.dismiss} onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
