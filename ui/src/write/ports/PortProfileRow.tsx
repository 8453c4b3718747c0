import { useState } from 'react';
import type { PortSettings } from '../config';
import { formatVlanList, parseVlanList } from './ranges';
import { setProfileMode } from './profiles';
import { sameJson } from '../sameJson';

type Change = (settings: PortSettings) => void;

export function PortProfileRow(props: {
  name: string;
  color: string;
  settings: PortSettings;
  onRename: (name: string) => string | null;
  onChange: (change: Change) => void;
  onDelete: () => void;
}) {
  const { settings } = props;
  const [nameText, setNameText] = useState(props.name);
  const [taggedText, setTaggedText] = useState(() => formatVlanList(settings.tagged));
  const trunk = settings.mode === 'trunk';
  const vlanKey = trunk ? 'nativeVlan' : 'vlan';
  return (
    <tr>
      <td>
        <span className="profile-name">
          <span className="swatch" style={{ background: props.color }} />
          <input
            type="text"
            aria-label="Name"
            value={nameText}
            onChange={(e) => setNameText(e.target.value)}
            onBlur={() => {
              if (nameText !== props.name) setNameText(props.onRename(nameText) ?? props.name);
            }}
          />
        </span>
      </td>
      <td>
        <select
          aria-label="Mode"
          value={trunk ? 'trunk' : 'access'}
          onChange={(e) => {
            const mode = e.target.value as 'access' | 'trunk';
            props.onChange((s) => setProfileMode(s, mode));
            if (mode === 'access') setTaggedText('');
          }}
        >
          <option value="access">Access</option>
          <option value="trunk">Trunk</option>
        </select>
      </td>
      <td>
        <input
          type="number"
          aria-label="VLAN"
          min={1}
          max={4094}
          title={trunk ? 'Native (untagged) VLAN' : 'Access VLAN'}
          value={settings[vlanKey] ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            props.onChange((s) => {
              if (text === '') delete s[vlanKey];
              else s[vlanKey] = Number(text);
            });
          }}
        />
      </td>
      <td>
        <input
          type="text"
          aria-label="Tagged VLANs"
          placeholder={trunk ? 'e.g. 10,20-30' : undefined}
          disabled={!trunk}
          value={taggedText}
          onChange={(e) => setTaggedText(e.target.value)}
          onBlur={() => {
            const tagged = parseVlanList(taggedText);
            if (sameJson(tagged, settings.tagged ?? [])) return;
            props.onChange((s) => {
              s.tagged = tagged;
            });
          }}
        />
      </td>
      <td>
        <input
          type="checkbox"
          aria-label="QoS trust"
          checked={settings.qosTrust === true}
          onChange={(e) => {
            const checked = e.target.checked;
            props.onChange((s) => {
              if (checked) s.qosTrust = true;
              else delete s.qosTrust;
            });
          }}
        />
      </td>
      <td>
        <button type="button" className="icon" title="Delete profile" onClick={props.onDelete}>
          ✕
        </button>
      </td>
    </tr>
  );
}
