import type { Dialect, TransportKind } from '../bridge';

// What App hands each tab.
export interface ReadTabProps {
  connected: boolean;
  busy: boolean;
  prompt: string;
  setBusy: (text: string | null) => void;
  onError: (text: string) => void;
  onNotice: (text: string) => void;
}

export interface WriteTabProps extends ReadTabProps {
  dialect: Dialect;
  connectionKind: TransportKind | null;
}

// Stand in the tabs until their panes exist.
export function ReadPlaceholder(_: ReadTabProps) {
  return <p className="empty">Read</p>;
}

export function WritePlaceholder(_: WriteTabProps) {
  return <p className="empty">Write</p>;
}
