import type { Dialect } from '../bridge';
import { DeviceCatalogue, dialectLabels } from './catalogue';
import { shownModel, vendorOf, type Selection } from './selection';
import { texts } from './texts';

interface Props {
  selection: Selection;
  // Selects are locked while a session is up or being opened, so the
  // dialect cannot drift from the session's.
  locked: boolean;
  onManufacturer: (id: string) => void;
  onModel: (id: string) => void;
  onDialect: (d: Dialect) => void;
  onHelp: () => void;
}

export function Toolbar({ selection, locked, onManufacturer, onModel, onDialect, onHelp }: Props) {
  const vendor = vendorOf(selection.manufacturer);
  const model = shownModel(selection);
  return (
    <header className="toolbar">
      <h1>{texts.product}</h1>
      <label className="field">
        <span>{texts.manufacturer}</span>
        <select value={vendor.id} disabled={locked} onChange={(e) => onManufacturer(e.target.value)}>
          {DeviceCatalogue.map((v) => (
            <option key={v.id} value={v.id}>
              {v.label}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{texts.model}</span>
        <select value={model.id} disabled={locked} onChange={(e) => onModel(e.target.value)}>
          {vendor.models.map((m) => (
            <option key={m.id} value={m.id} disabled={!m.supported}>
              {m.supported ? m.label : m.label + texts.notSupported}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{texts.os}</span>
        <select
          value={selection.dialect}
          disabled={locked || model.dialects.length < 2}
          onChange={(e) => onDialect(e.target.value as Dialect)}
        >
          {model.dialects.map((d) => (
            <option key={d} value={d}>
              {dialectLabels[d]}
            </option>
          ))}
        </select>
      </label>
      {model.note && <span className="note">{model.note}</span>}
      <button type="button" className="help-button" title={texts.helpTooltip} onClick={onHelp}>
        {texts.help}
      </button>
    </header>
  );
}
