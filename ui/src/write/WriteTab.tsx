import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  api,
  confirmDialog,
  openTextWithDialog,
  saveTextWithDialog,
  type ApplyResult,
  type Dialect,
  type PortConfigResult,
  type RenderResult,
  type TransportKind,
} from '../bridge';
import { errorText, fileStamp, fileStem, naturalCompare } from '../lib';
import { CommandPreview } from './CommandPreview';
import { TriStateCheckbox, type TriState } from './TriStateCheckbox';
import { PoolTable, VlanTable } from './tables';
import {
  addPool,
  addVlan,
  configJson,
  defaultConfig,
  deletePool,
  editPoolAt,
  editPortRowAt,
  editProfile,
  editSection,
  editVlanAt,
  fileStemSource,
  importConfigText,
  qosDescription,
  qosPresets,
  sendQuestion,
  setAccess,
  setDhcpServer,
  setOrDelete,
  setQosPreset,
  setText,
  wireConfig,
  type Access,
  type DhcpPool,
  type Global,
  type NetConfig,
  type PortAssignment,
  type PortSettings,
  type Vlan,
} from './config';
import { PortSections } from './ports/PortSections';
import {
  addPortRow,
  addProfile,
  assignRow,
  clickPort,
  deleteProfile,
  importPortConfig,
  renameProfile,
} from './ports/profiles';
import { portPrefix } from './ports/ranges';
import { texts } from './texts';
import './write.css';

export interface WriteTabProps {
  dialect: Dialect;
  connected: boolean;
  connectionKind: TransportKind | null;
  busy: boolean;
  prompt: string;
  setBusy: (text: string | null) => void;
  // Marks a switch operation from its click on, so that no install starts
  // while it asks or runs; null when one may not begin now.
  beginOperation: () => (() => void) | null;
  onError: (text: string) => void;
  onNotice: (text: string) => void;
}

const previewDelayMs = 250;

type Edit = (doc: NetConfig) => void;

// Copies the document deeply; Map survives structuredClone with its order.
function cloneConfig(doc: NetConfig): NetConfig {
  return structuredClone(doc);
}

// A remembered Assign choice that names no profile of the document (after a
// reset, an import or a deletion) is no profile, as the select then shows.
function knownProfile(doc: NetConfig, name: string): string {
  return doc.portProfiles.has(name) ? name : '';
}

export function WriteTab(props: WriteTabProps) {
  const { dialect, connected, busy, prompt, setBusy, onError, onNotice } = props;
  const [doc, setDoc] = useState<NetConfig>(defaultConfig);
  // The document as of the last edit, also before React has rendered it, so
  // that a click right after a field's blur sees that field's change.
  const docRef = useRef(doc);
  const [preview, setPreview] = useState<RenderResult | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [applyResult, setApplyResult] = useState<ApplyResult | null>(null);
  const [generation, setGeneration] = useState(0);
  const [portNames, setPortNames] = useState<string[]>([]);
  const [selection, setSelection] = useState<string[]>([]);
  const [assignProfile, setAssignProfile] = useState('');
  const [assignDescription, setAssignDescription] = useState('');

  const save = doc.global.saveToStartup === true;
  const stem = fileStem(fileStemSource(prompt, doc));

  const replace = useCallback((next: NetConfig) => {
    docRef.current = next;
    setDoc(next);
  }, []);
  const edit = useCallback(
    (change: Edit) => {
      const next = cloneConfig(docRef.current);
      change(next);
      replace(next);
    },
    [replace],
  );

  // Answers of older renders are dropped when a newer one was asked for.
  const renderSeq = useRef(0);
  const render = useCallback(
    async (config: NetConfig, saveFlag: boolean): Promise<RenderResult | null> => {
      const seq = ++renderSeq.current;
      try {
        const result = await api.renderConfig(wireConfig(config), dialect, saveFlag);
        if (seq === renderSeq.current) {
          setPreview(result);
          setPreviewError(null);
        }
        return result;
      } catch (e) {
        if (seq === renderSeq.current) {
          setPreview(null);
          setPreviewError(errorText(e));
        }
        return null;
      }
    },
    [dialect],
  );

  useEffect(() => {
    const timer = setTimeout(() => void render(doc, save), previewDelayMs);
    return () => clearTimeout(timer);
  }, [doc, save, render]);

  const newForm = (next: NetConfig) => {
    replace(next);
    setGeneration((g) => g + 1);
    setApplyResult(null);
  };

  const importJson = async () => {
    try {
      const text = await openTextWithDialog('json', 'JSON');
      if (text === null || text === undefined) return;
      newForm(importConfigText(text));
      onNotice(texts.imported);
    } catch (e) {
      onError(texts.importFailed + errorText(e));
    }
  };

  const saved = (path: string | null) => {
    if (path) onNotice(`Saved to ${path}`);
  };

  const exportJson = async () => {
    try {
      saved(await saveTextWithDialog(`${stem}_config.json`, configJson(docRef.current), 'json', 'JSON'));
    } catch (e) {
      onError(errorText(e));
    }
  };

  const reset = async () => {
    if (await confirmDialog(texts.resetQuestion)) newForm(defaultConfig());
  };

  // As for Send: the click may have just committed a field on blur, so the
  // document as it stands now is rendered and that script saved.
  const saveCommands = async () => {
    if (!preview) return;
    const config = docRef.current;
    const fresh = await render(config, config.global.saveToStartup === true);
    if (!fresh) return;
    const name = `${fileStem(fileStemSource(prompt, config))}_commands_${fileStamp()}.txt`;
    try {
      saved(await saveTextWithDialog(name, fresh.script, 'txt', 'Text'));
    } catch (e) {
      onError(errorText(e));
    }
  };

  // What is asked about is what is sent: the document as it stands now is
  // rendered again, and the question counts from that result.
  const sending = useRef(false);
  const send = async () => {
    // A second click while the question is being prepared asks nothing more.
    if (sending.current) return;
    const end = props.beginOperation();
    if (!end) return;
    sending.current = true;
    try {
      await sendNow();
    } finally {
      sending.current = false;
      end();
    }
  };
  const sendNow = async () => {
    const config = docRef.current;
    const saveFlag = config.global.saveToStartup === true;
    const fresh = await render(config, saveFlag);
    if (!fresh) return;
    const { question } = sendQuestion(
      config,
      fresh.lines,
      fileStem(fileStemSource(prompt, config)),
      props.connectionKind,
      saveFlag,
    );
    if (!(await confirmDialog(question))) return;
    setBusy(texts.sending);
    setApplyResult(null);
    try {
      const result = await api.applyConfig(wireConfig(config), saveFlag, fileStamp());
      setApplyResult(result);
      if (!result.error) {
        onNotice(
          result.saved
            ? `Sent ${result.sent} commands and saved to the startup config.`
            : `Sent ${result.sent} commands.`,
        );
      }
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const loadPorts = async () => {
    const end = props.beginOperation();
    if (!end) return;
    setBusy(texts.readingPorts);
    try {
      let result: PortConfigResult;
      try {
        result = (await api.readPortConfig()) as PortConfigResult;
      } catch {
        result = { names: await api.readPorts(), ports: [], vlanNames: {} };
      }
      const names = [...result.names].sort(naturalCompare);
      setPortNames(names);
      setSelection([]);
      if (names.length === 0) {
        onError(texts.noPorts);
        return;
      }
      if (result.ports.length === 0) return;
      if (docRef.current.ports.length > 0 && !(await confirmDialog(texts.replacePortsQuestion))) return;
      edit((d) => importPortConfig(d, result, names));
      setGeneration((g) => g + 1);
      onNotice(texts.portsLoaded);
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(null);
      end();
    }
  };

  const editVlan = useCallback(
    (index: number, change: (v: Vlan) => void) => replace(editVlanAt(docRef.current, index, change)),
    [replace],
  );
  const deleteVlan = useCallback((index: number) => edit((d) => void d.vlans.splice(index, 1)), [edit]);
  const editPool = useCallback(
    (index: number, change: (p: DhcpPool) => void) => replace(editPoolAt(docRef.current, index, change)),
    [replace],
  );
  const removePool = useCallback(
    (index: number) => {
      edit((d) => deletePool(d, index));
      setGeneration((g) => g + 1);
    },
    [edit],
  );
  const editRow = useCallback(
    (index: number, change: (r: PortAssignment) => void) => replace(editPortRowAt(docRef.current, index, change)),
    [replace],
  );
  const deleteRow = useCallback((index: number) => edit((d) => void d.ports.splice(index, 1)), [edit]);

  // Stable handlers, so that the port sections skip renders while typing
  // elsewhere; they read the current values through this ref.
  const latest = useRef({ portNames, selection, assignProfile, assignDescription, loadPorts });
  latest.current = { portNames, selection, assignProfile, assignDescription, loadPorts };
  const portHandlers = useMemo(
    () => ({
      onLoad: () => void latest.current.loadPorts(),
      onPortClick: (name: string, shift: boolean) =>
        setSelection((s) => clickPort(s, latest.current.portNames, name, shift)),
      onAssignProfile: setAssignProfile,
      onAssignDescription: setAssignDescription,
      onAssign: () => {
        const { portNames: names, selection: chosen, assignProfile: profile, assignDescription: text } =
          latest.current;
        const row = assignRow(names, chosen, knownProfile(docRef.current, profile), text);
        edit((d) => void d.ports.push(row));
        setSelection([]);
        setAssignDescription('');
      },
      onAddProfile: () => edit(addProfile),
      onRenameProfile: (from: string, to: string) => {
        const next = cloneConfig(docRef.current);
        const name = renameProfile(next, from, to);
        if (name === null) return null;
        replace(next);
        if (latest.current.assignProfile === from) setAssignProfile(name);
        return name;
      },
      onEditProfile: (name: string, change: (s: PortSettings) => void) =>
        replace(editProfile(docRef.current, name, change)),
      onDeleteProfile: (name: string) => {
        edit((d) => deleteProfile(d, name));
        if (latest.current.assignProfile === name) setAssignProfile('');
      },
      onEditRow: editRow,
      onDeleteRow: deleteRow,
      onAddRow: () => edit(addPortRow),
    }),
    [edit, replace, editRow, deleteRow],
  );

  const globalBox = (label: string, key: keyof Global, inverted = false) => {
    const stored = doc.global[key] as TriState;
    const shown = inverted && stored !== undefined ? !stored : stored;
    return (
      <TriStateCheckbox
        label={label}
        value={shown}
        onChange={(v) =>
          replace(editSection(docRef.current, 'global', (g) => setOrDelete(g, key, inverted && v !== undefined ? !v : v)))
        }
      />
    );
  };
  const accessBox = (label: string, key: keyof Access) => (
    <TriStateCheckbox label={label} value={doc.access?.[key]} onChange={(v) => edit((d) => setAccess(d, key, v))} />
  );

  const pools = doc.dhcp?.pools ?? [];
  const qosProfile = typeof doc.qos?.profile === 'string' ? doc.qos.profile : 'default';
  const isPreset = qosPresets.some((p) => p.id === qosProfile);

  return (
    <div className="write">
      <div className="write-form">
        <div className="actions">
          <button type="button" onClick={importJson}>
            Import JSON…
          </button>
          <button type="button" onClick={exportJson}>
            Export JSON…
          </button>
          <button type="button" onClick={reset}>
            Reset
          </button>
        </div>

        <section>
          <h3>Switch</h3>
          <div className="grid2">
            <label className="field">
              <span>Hostname</span>
              <input
                type="text"
                placeholder="Leave as is"
                value={doc.device.hostname ?? ''}
                onChange={(e) => {
                  const text = e.target.value;
                  replace(editSection(docRef.current, 'device', (dev) => setText(dev, 'hostname', text)));
                }}
              />
            </label>
            <label className="field">
              <span>Default gateway</span>
              <input
                type="text"
                placeholder="e.g. 10.10.0.1"
                value={doc.global.defaultGateway ?? ''}
                onChange={(e) => {
                  const text = e.target.value;
                  replace(editSection(docRef.current, 'global', (g) => setText(g, 'defaultGateway', text)));
                }}
              />
            </label>
          </div>
          <div className="checks">
            {globalBox('Enable inter-VLAN routing', 'ipRouting')}
            {globalBox('Disable Green Ethernet', 'greenEthernet', true)}
            {globalBox('Disable Smartport', 'smartport', true)}
            {globalBox('Enable IGMP snooping', 'igmpSnooping')}
            {globalBox('Enable jumbo frames', 'jumboFrames')}
          </div>
        </section>

        <section>
          <h3>VLANs</h3>
          <VlanTable vlans={doc.vlans} onChange={editVlan} onDelete={deleteVlan} />
          <div className="actions">
            <button type="button" onClick={() => edit(addVlan)}>
              + Add VLAN
            </button>
          </div>
        </section>

        <section>
          <h3>DHCP server</h3>
          <div className="checks">
            <TriStateCheckbox
              label="Enable DHCP server"
              value={doc.dhcp?.server}
              onChange={(v) => edit((d) => setDhcpServer(d, v))}
            />
          </div>
          <PoolTable pools={pools} generation={generation} onChange={editPool} onDelete={removePool} />
          <div className="actions">
            <button type="button" onClick={() => edit(addPool)}>
              + Add pool
            </button>
            <span className="muted">{texts.poolHint}</span>
          </div>
        </section>

        <section>
          <h3>Management access</h3>
          <div className="checks">
            {accessBox('SSH', 'ssh')}
            {accessBox('Telnet', 'telnet')}
            {accessBox('Web (HTTP)', 'http')}
            {accessBox('Web (HTTPS)', 'https')}
          </div>
          <p className="muted">{texts.accessNote}</p>
        </section>

        <section>
          <h3>QoS</h3>
          <label className="field qos-profile">
            <span>Profile</span>
            <select value={qosProfile} onChange={(e) => {
              const id = e.target.value;
              edit((d) => setQosPreset(d, id));
            }}>
              {!isPreset && <option value={qosProfile}>{qosProfile}</option>}
              {qosPresets.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.label}
                </option>
              ))}
            </select>
          </label>
          <p className="muted">{qosDescription(qosProfile)}</p>
        </section>

        <PortSections
          portProfiles={doc.portProfiles}
          ports={doc.ports}
          generation={generation}
          portNames={portNames}
          portPrefix={portPrefix(dialect)}
          selection={selection}
          assignProfile={knownProfile(doc, assignProfile)}
          assignDescription={assignDescription}
          canLoad={connected && !busy}
          {...portHandlers}
        />
      </div>

      <CommandPreview
        preview={preview}
        previewError={previewError}
        applyResult={applyResult}
        save={save}
        onSaveChange={(v) => replace(editSection(docRef.current, 'global', (g) => void (g.saveToStartup = v)))}
        canSend={connected && !busy && preview !== null && previewError === null}
        connected={connected}
        onSaveCommands={saveCommands}
        onSend={send}
      />
    </div>
  );
}
