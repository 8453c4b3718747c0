import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApplyResult, RenderResult } from '../bridge';
import { FakeShell } from '../test/fakeShell';
import { ApplyResultBox } from './ApplyResultBox';
import { WriteTab, type WriteTabProps } from './WriteTab';

let fake: FakeShell;
let rendered: RenderResult;
let questions: string[];
let answers: boolean[];
let files: Map<string, string>;

function props(over: Partial<WriteTabProps> = {}): WriteTabProps {
  return {
    dialect: 'cisco-cbs',
    connected: true,
    connectionKind: 'serial',
    busy: false,
    prompt: 'core-sw1#',
    setBusy: vi.fn(),
    beginOperation: () => () => undefined,
    onError: vi.fn(),
    onNotice: vi.fn(),
    ...over,
  };
}

const applied: ApplyResult = {
  backupPath: '/data/backups/core-sw1_before-write_20260101-0900.txt',
  sent: 5,
  total: 5,
  failedCommand: null,
  error: null,
  saved: true,
  skipped: [],
};

beforeEach(() => {
  vi.useFakeTimers();
  questions = [];
  answers = [];
  files = new Map();
  rendered = { lines: ['hostname a'], warnings: [], script: 'configure terminal\nhostname a\nend\n' };
  fake = new FakeShell().install();
  fake.answer('render_config', () => rendered);
  fake.answer('apply_config', applied);
  fake.answer('read_text_file', ({ path }: Record<string, unknown>) => {
    if (!files.has(path as string)) throw `Could not read ${path}`;
    return files.get(path as string);
  });
  fake.answer('save_text_file', ({ path, contents }: Record<string, unknown>) => {
    files.set(path as string, contents as string);
    return null;
  });
  fake.ops.set('dialog|ask', ({ message }: Record<string, unknown>) => {
    questions.push(message as string);
    return answers.shift() ?? false;
  });
  fake.ops.set('dialog|save', ({ defaultPath }: Record<string, unknown>) => `/home/u/${defaultPath}`);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__tessavane;
});

// Lets the fake shell's answers arrive first, then moves the clock on.
async function settle(ms = 300) {
  // React renders what an act scope changed only when the scope ends.
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
  }
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const box = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name });
const lastConfig = (command = 'render_config') => fake.called(command).at(-1)!.args.config as Record<string, any>;

async function importText(text: string) {
  files.set('/in.json', text);
  fake.ops.set('dialog|open', '/in.json');
  fireEvent.click(button('Import JSON…'));
  await settle();
}

describe('the form', () => {
  it('starts with the default switch settings and cycles a box through the dash', async () => {
    render(<WriteTab {...props()} />);
    const shown = (label: string) => {
      const b = box(label);
      return b.indeterminate ? 'dash' : b.checked ? 'ticked' : 'clear';
    };
    expect(
      ['Enable inter-VLAN routing', 'Disable Green Ethernet', 'Disable Smartport', 'Enable IGMP snooping', 'Enable jumbo frames', 'Save to startup config'].map(shown),
    ).toEqual(['dash', 'ticked', 'ticked', 'ticked', 'dash', 'ticked']);

    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(box('Enable jumbo frames'));
      await settle();
      seen.push(shown('Enable jumbo frames') + ':' + JSON.stringify(lastConfig().global.jumboFrames));
    }
    expect(seen).toEqual(['ticked:true', 'clear:false', 'dash:undefined']);
    expect('jumboFrames' in lastConfig().global).toBe(false);

    fireEvent.click(box('Disable Green Ethernet'));
    await settle();
    expect(lastConfig().global.greenEthernet).toBe(true);
  });

  it('renders once for a burst of edits', async () => {
    render(<WriteTab {...props()} />);
    await settle();
    const before = fake.called('render_config').length;
    const host = screen.getByPlaceholderText('Leave as is');
    for (const text of ['c', 'co', 'cor', 'core', 'core1']) {
      fireEvent.change(host, { target: { value: text } });
      await settle(100);
    }
    expect(fake.called('render_config').length).toBe(before);
    await settle(200);
    expect(fake.called('render_config').length).toBe(before + 1);
    expect(lastConfig().device).toEqual({ hostname: 'core1' });
    fireEvent.change(host, { target: { value: '' } });
    await settle();
    expect(lastConfig().device).toEqual({});
  });

  it('shows a refused rendering inline and keeps Send off', async () => {
    fake.answer('render_config', () => Promise.reject('Writing is not supported for this switch.'));
    render(<WriteTab {...props({ dialect: 'aruba-aos-s' })} />);
    await settle();
    expect(screen.getByText('Writing is not supported for this switch.')).toHaveClass('message', 'error', 'inline');
    expect(button('Send to switch')).toBeDisabled();
  });

  it('adds VLANs and pools, and edits rows through the document', async () => {
    render(<WriteTab {...props()} />);
    fireEvent.click(button('+ Add VLAN'));
    const row = screen.getAllByRole('row')[1];
    fireEvent.change(within(row).getByLabelText('Name'), { target: { value: 'Dante Primary' } });
    fireEvent.change(within(row).getByLabelText('IP address/prefix'), { target: { value: '10.10.20.1/24' } });
    fireEvent.click(within(row).getByLabelText('Querier'));
    fireEvent.click(button('+ Add pool'));
    const dns = screen.getByLabelText('DNS servers');
    fireEvent.change(dns, { target: { value: '8.8.8.8,, 1.1.1.1 ' } });
    fireEvent.blur(dns);
    await settle();
    const config = lastConfig();
    expect(config.vlans).toEqual([
      { id: 10, name: 'Dante Primary', igmp: { snooping: true, querier: true }, ip: '10.10.20.1/24' },
    ]);
    expect(config.dhcp).toEqual({
      pools: [{ name: 'Dante-Primary', network: '10.10.20.0/24', gateway: '10.10.20.1', dns: ['8.8.8.8', '1.1.1.1'] }],
    });
    fireEvent.click(within(screen.getAllByRole('row')[1]).getByLabelText('Remove'));
    expect(screen.getAllByRole('row')[1]).toHaveClass('removed');
    expect(within(screen.getAllByRole('row')[1]).getByLabelText('Name')).toBeDisabled();
  });

  it('chooses QoS presets and names unknown ones as custom', async () => {
    render(<WriteTab {...props()} />);
    fireEvent.change(screen.getByLabelText('Profile'), { target: { value: 'qlan' } });
    expect(screen.getByText(/Q-SYS Q-LAN.*still to be checked/)).toBeInTheDocument();
    await importText(JSON.stringify({ qos: { profile: 'house', dscpToQueue: { 46: 4 } } }));
    expect(screen.getByText('Custom mapping from the imported file.')).toBeInTheDocument();
    expect(lastConfig().qos).toEqual({ profile: 'house', dscpToQueue: { 46: 4 } });
  });
});

describe('import and export', () => {
  it('imports a file without global as all dashes and a clear save box', async () => {
    const p = props();
    render(<WriteTab {...p} />);
    await importText(JSON.stringify({ device: { hostname: 'lab' } }));
    expect(p.onNotice).toHaveBeenCalledWith('Configuration imported. Check the preview before sending.');
    for (const label of ['Enable inter-VLAN routing', 'Disable Green Ethernet', 'Enable IGMP snooping']) {
      expect(box(label).indeterminate).toBe(true);
    }
    expect(box('Save to startup config').checked).toBe(false);
    expect(screen.getByPlaceholderText('Leave as is')).toHaveValue('lab');
  });

  it.each([
    ['not JSON', '{"vlans": ['],
    ['an array', '[1, 2]'],
    ['a list where an object is expected', '{"global": [true]}'],
    ['a port row without a range', '{"ports": [{"profile": "a"}]}'],
    ['a hostname given as an object', '{"device": {"hostname": {"a": 1}}}'],
  ])('refuses a file that is %s and keeps the form', async (_, text) => {
    const p = props();
    render(<WriteTab {...p} />);
    fireEvent.change(screen.getByPlaceholderText('Leave as is'), { target: { value: 'kept' } });
    await importText(text);
    expect(p.onError).toHaveBeenCalledWith(expect.stringMatching(/^Could not import that file: ./));
    expect(p.onNotice).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText('Leave as is')).toHaveValue('kept');
    if (text.includes('hostname')) {
      expect(p.onError).toHaveBeenCalledWith('Could not import that file: `device.hostname` must be a text.');
    }
  });

  it('exports what it imports, with the schema set', async () => {
    const p = props({ prompt: '' });
    render(<WriteTab {...p} />);
    const doc = {
      schema: 'other@9',
      device: { hostname: 'stage-sw' },
      global: { igmpSnooping: true },
      vlans: [{ id: 20, name: 'Audio' }],
      routes: [],
      qos: { trust: 'dscp', profile: 'audinate', dscpToQueue: { 0: 1, 8: 1, 46: 3, 56: 4 } },
      portProfiles: { trunk: { mode: 'trunk', tagged: [20] }, '10': { mode: 'access', vlan: 10 } },
      ports: [{ range: '1-4', profile: '10' }],
      custom: { kept: true },
    };
    await importText(JSON.stringify(doc));
    fireEvent.click(button('Export JSON…'));
    await settle();
    const out = files.get('/home/u/stage-sw_config.json')!;
    expect(p.onNotice).toHaveBeenLastCalledWith('Saved to /home/u/stage-sw_config.json');
    expect(out.endsWith('\n')).toBe(true);
    expect(JSON.parse(out)).toEqual({ ...doc, schema: 'network-tool/config@1' });
  });

  it('resets only after a yes', async () => {
    render(<WriteTab {...props()} />);
    const host = screen.getByPlaceholderText('Leave as is');
    fireEvent.change(host, { target: { value: 'x' } });
    fireEvent.click(button('Reset'));
    await settle();
    expect(host).toHaveValue('x');
    answers.push(true);
    fireEvent.click(button('Reset'));
    await settle();
    expect(questions).toEqual(['Clear the form and start again?', 'Clear the form and start again?']);
    expect(screen.getByPlaceholderText('Leave as is')).toHaveValue('');
  });

  it('saves the commands under the stem and stamp', async () => {
    const p = props();
    render(<WriteTab {...p} />);
    await settle();
    fireEvent.click(button('Save commands…'));
    await settle();
    const [[path, text]] = [...files];
    expect(path).toMatch(/^\/home\/u\/core-sw1_commands_\d{8}-\d{4}\.txt$/);
    expect(text).toBe(rendered.script);
  });

  it('saves the script of the document as it stands at the click', async () => {
    // The script says which tagged VLANs the document holds.
    fake.answer('render_config', ({ config }: Record<string, any>) => ({
      lines: [],
      warnings: [],
      script: `tagged ${JSON.stringify(Object.values(config.portProfiles).map((s: any) => s.tagged))}\n`,
    }));
    const p = props();
    render(<WriteTab {...p} />);
    fireEvent.click(button('+ Add profile'));
    fireEvent.change(screen.getByLabelText('Mode'), { target: { value: 'trunk' } });
    const tagged = screen.getByLabelText('Tagged VLANs');
    fireEvent.change(tagged, { target: { value: '10-11,20' } });
    fireEvent.blur(tagged);
    await settle();
    expect(screen.getByText('tagged [[10,11,20]]')).toBeInTheDocument();
    // The click on Save commands… is what commits the field.
    fireEvent.change(tagged, { target: { value: '10-11,20,30' } });
    fireEvent.blur(tagged);
    fireEvent.click(button('Save commands…'));
    await settle(0);
    expect([...files.values()]).toEqual(['tagged [[10,11,20,30]]\n']);

    files.clear();
    fake.answer('render_config', () => Promise.reject('VLAN 0 is out of range (1-4094).'));
    fireEvent.click(button('Save commands…'));
    await settle(0);
    expect(files.size).toBe(0);
    expect(screen.getByText('VLAN 0 is out of range (1-4094).')).toHaveClass('error');
    expect(fake.opCalls.filter((c) => c.op === 'dialog|save')).toHaveLength(1);
  });
});

describe('send to switch', () => {
  const sshDoc = JSON.stringify({ global: { saveToStartup: true }, access: { ssh: false } });

  it('asks with the count, the stem and the warnings; no sends nothing', async () => {
    rendered = { lines: ['! one', 'a', 'b', '! two', 'c', 'd', 'e'], warnings: ['Careful.'], script: 's' };
    const p = props({ connectionKind: 'ssh' });
    render(<WriteTab {...p} />);
    await importText(sshDoc);
    expect(screen.getByText('Careful.')).toHaveClass('message', 'notice', 'inline');
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(questions).toEqual([
      'Send 5 commands to core-sw1? The result is saved to the startup config.\n\n' +
        'You are connected over SSH and this turns it off. The switch may drop this session, and you will have to reconnect another way.' +
        ' If it drops before the save, the change is lost at the next reboot.',
    ]);
    expect(fake.called('apply_config')).toEqual([]);
    expect(p.setBusy).not.toHaveBeenCalled();
  });

  it('sends the document as it stands at the click and shows the result', async () => {
    const p = props();
    render(<WriteTab {...p} />);
    fireEvent.click(button('+ Add pool'));
    await settle();
    const renders = fake.called('render_config').length;
    // A field committed on blur by the very click that sends.
    const dns = screen.getByLabelText('DNS servers');
    fireEvent.change(dns, { target: { value: '9.9.9.9' } });
    fireEvent.blur(dns);
    answers.push(true);
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(fake.called('render_config').length).toBe(renders + 1);
    expect(lastConfig().dhcp.pools[0].dns).toEqual(['9.9.9.9']);
    const apply = fake.called('apply_config')[0].args;
    expect(apply.config).toEqual(lastConfig());
    expect(apply.save).toBe(true);
    expect(apply.stamp).toMatch(/^\d{8}-\d{4}$/);
    expect(p.setBusy).toHaveBeenNthCalledWith(1, 'Sending configuration…');
    expect(p.setBusy).toHaveBeenLastCalledWith(null);
    expect(p.onNotice).toHaveBeenCalledWith('Sent 5 commands and saved to the startup config.');
    expect(screen.getByText(/Sent 5 of 5 commands and saved to the startup config\./)).toBeInTheDocument();
  });

  it('asks once and sends once for a second click while the first is under way', async () => {
    const p = props();
    render(<WriteTab {...p} />);
    await settle();
    answers.push(true, true);
    // Both clicks land before the fresh rendering of the first answers.
    fireEvent.click(button('Send to switch'));
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(questions).toHaveLength(1);
    expect(fake.called('apply_config')).toHaveLength(1);
    // Once it is over, Send works again.
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(questions).toHaveLength(2);
    expect(fake.called('apply_config')).toHaveLength(2);
  });

  it('sends nothing when the fresh rendering fails', async () => {
    render(<WriteTab {...props()} />);
    await settle();
    fake.answer('render_config', () => Promise.reject('VLAN 0 is out of range (1-4094).'));
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(questions).toEqual([]);
    expect(fake.called('apply_config')).toEqual([]);
    expect(screen.getByText('VLAN 0 is out of range (1-4094).')).toHaveClass('error');
  });

  it('shows a failed apply as an error and leaves no result', async () => {
    fake.answer('apply_config', () => Promise.reject('Not connected to a switch.'));
    const p = props();
    render(<WriteTab {...p} />);
    await settle();
    answers.push(true);
    fireEvent.click(button('Send to switch'));
    await settle(0);
    expect(p.onError).toHaveBeenCalledWith('Not connected to a switch.');
    expect(p.setBusy).toHaveBeenLastCalledWith(null);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('is off while busy or not connected', async () => {
    const { rerender } = render(<WriteTab {...props({ connected: false })} />);
    await settle();
    expect(button('Send to switch')).toBeDisabled();
    expect(button('Send to switch')).toHaveAttribute('title', 'Connect to a switch first');
    rerender(<WriteTab {...props({ busy: true })} />);
    expect(button('Send to switch')).toBeDisabled();
    rerender(<WriteTab {...props()} />);
    expect(button('Send to switch')).toBeEnabled();
  });
});

describe('ApplyResultBox', () => {
  it.each([
    [
      'a rejection',
      { ...applied, sent: 2, failedCommand: 'vlan 5000', error: 'Bad VLAN', saved: false },
      'error',
      'Stopped after 2 of 5 commands. The switch rejected vlan 5000: Bad VLANNothing after that line was sent, and nothing was saved to the startup config.Backup of the previous running config: /data/backups/core-sw1_before-write_20260101-0900.txt',
    ],
    [
      'a success without save',
      { ...applied, saved: false },
      'notice',
      'Sent 5 of 5 commands.Backup of the previous running config: /data/backups/core-sw1_before-write_20260101-0900.txt',
    ],
    [
      'skipped settings',
      { ...applied, skipped: ['no eee enable: Bad', 'ip ssh password-auth: Bad'] },
      'notice',
      "Sent 5 of 5 commands and saved to the startup config.This model doesn't support these settings, so they were skipped: no eee enable: Bad; ip ssh password-auth: BadBackup of the previous running config: /data/backups/core-sw1_before-write_20260101-0900.txt",
    ],
    [
      'one skipped setting',
      { ...applied, skipped: ['no eee enable: Bad'] },
      'notice',
      "Sent 5 of 5 commands and saved to the startup config.This model doesn't support this setting, so it was skipped: no eee enable: BadBackup of the previous running config: /data/backups/core-sw1_before-write_20260101-0900.txt",
    ],
  ])('%s', (_, result, kind, text) => {
    render(<ApplyResultBox result={result} />);
    const el = screen.getByRole('status');
    expect(el).toHaveClass('message', 'inline', kind);
    expect(el.textContent).toBe(text);
    if (result.failedCommand) expect(within(el).getByText('vlan 5000').tagName).toBe('CODE');
  });
});

describe('ports', () => {
  const portResult = {
    names: ['gi1/0/10', 'gi1/0/2', 'gi1/0/1', 'te1/0/1'],
    ports: [
      { name: 'gi1/0/1', mode: 'access', vlan: 20, qosTrust: false, shutdown: false },
      { name: 'gi1/0/2', mode: 'access', vlan: 20, qosTrust: false, shutdown: false },
      { name: 'te1/0/1', mode: 'trunk', nativeVlan: 1, tagged: [10, 20], qosTrust: false, shutdown: false },
    ],
    vlanNames: { '20': 'Dante Primary' },
  };

  it('loads profiles and rows, asks before replacing rows, and colours the ports', async () => {
    fake.answer('read_port_config', portResult);
    const p = props();
    render(<WriteTab {...p} />);
    fireEvent.click(button('+ Add port row'));
    fireEvent.click(button('Load ports from switch'));
    await settle(0);
    expect(questions).toEqual(["Replace the port rows below with each port's current settings from the switch?"]);
    expect(screen.getAllByLabelText('Ports')).toHaveLength(1);
    expect(p.setBusy).toHaveBeenNthCalledWith(1, 'Reading ports…');
    expect(p.setBusy).toHaveBeenLastCalledWith(null);

    answers.push(true);
    fireEvent.click(button('Load ports from switch'));
    await settle();
    expect(p.onNotice).toHaveBeenCalledWith(
      "Loaded each port's description, VLAN and profile from the switch. Profiles are named after their VLAN; rename them if you like.",
    );
    expect(screen.getAllByLabelText('Ports').map((i) => (i as HTMLInputElement).value)).toEqual(['gi1/0/1-2', 'te1/0/1']);
    expect(lastConfig().portProfiles).toEqual({
      'dante-primary': { mode: 'access', vlan: 20 },
      trunk: { mode: 'trunk', nativeVlan: 1, tagged: [10, 20] },
    });
    const ports = screen.getAllByRole('button').filter((b) => b.classList.contains('port'));
    expect(ports.map((b) => b.textContent)).toEqual(['1', '2', '10', '1']);
    expect(ports[0]).toHaveClass('assigned');
    expect(ports[0]).toHaveAttribute('title', 'gi1/0/1: dante-primary');
    expect(ports[0].style.borderColor).not.toBe('');
    expect(ports[2]).not.toHaveClass('assigned');
    expect(ports[2]).toHaveAttribute('title', 'gi1/0/10');

    fireEvent.click(ports[1]);
    fireEvent.click(ports[2], { shiftKey: true });
    expect(screen.getByText('2 selected')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Description'), { target: { value: 'Desk' } });
    fireEvent.click(button('Assign'));
    expect(screen.getByText('Click ports to select, shift-click for a range.')).toBeInTheDocument();
    await settle();
    expect(lastConfig().ports.at(-1)).toEqual({ range: 'gi1/0/2,gi1/0/10', description: 'Desk' });
  });

  it('falls back to the port list and reports a switch without ports', async () => {
    fake.answer('read_port_config', () => Promise.reject('Timed out.'));
    fake.answer('read_ports', ['gi1/0/2', 'gi1/0/1']);
    const p = props();
    render(<WriteTab {...p} />);
    fireEvent.click(button('Load ports from switch'));
    await settle();
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('port')).map((b) => b.title)).toEqual([
      'gi1/0/1',
      'gi1/0/2',
    ]);
    expect(p.onNotice).not.toHaveBeenCalled();
    fake.answer('read_ports', []);
    fireEvent.click(button('Load ports from switch'));
    await settle();
    expect(p.onError).toHaveBeenCalledWith("The switch didn't list any ports.");
    fake.answer('read_ports', () => Promise.reject('Not connected to a switch.'));
    fireEvent.click(button('Load ports from switch'));
    await settle();
    expect(p.onError).toHaveBeenLastCalledWith('Not connected to a switch.');
    expect(p.setBusy).toHaveBeenLastCalledWith(null);
  });

  it('renames a profile in place and refuses a taken name', async () => {
    render(<WriteTab {...props()} />);
    fireEvent.click(button('+ Add profile'));
    fireEvent.click(button('+ Add profile'));
    fireEvent.click(button('+ Add port row'));
    const names = () => screen.getAllByLabelText('Name').map((i) => (i as HTMLInputElement).value);
    expect(names()).toEqual(['profile1', 'profile2']);
    const first = screen.getAllByLabelText('Name')[0];
    fireEvent.change(first, { target: { value: 'profile2' } });
    fireEvent.blur(first);
    expect(names()).toEqual(['profile1', 'profile2']);
    fireEvent.change(screen.getAllByLabelText('Name')[0], { target: { value: ' 10 ' } });
    fireEvent.blur(screen.getAllByLabelText('Name')[0]);
    expect(names()).toEqual(['10', 'profile2']);
    await settle();
    expect(lastConfig().ports).toEqual([{ range: '', profile: '10' }]);
  });
});

describe('ports as the script sends them', () => {
  const portButtons = () => screen.getAllByRole('button').filter((b) => b.classList.contains('port'));
  async function loadNames(names: string[]) {
    fake.answer('read_port_config', () => Promise.reject('Timed out.'));
    fake.answer('read_ports', names);
    fireEvent.click(button('Load ports from switch'));
    await settle();
  }

  it.each([
    ['cisco-cbs', ['gi1/0/1', 'gi1/0/2', 'te1/0/1', 'te1/0/2'], ['gi1/0/1: custom', 'gi1/0/2', 'te1/0/1', 'te1/0/2: custom']],
    ['cisco-sg300', ['gi1/1/1', 'gi1/1/2', 'gi1/0/1', 'te1/0/2'], ['gi1/0/1', 'gi1/1/1: custom', 'gi1/1/2', 'te1/0/2: custom']],
  ] as const)('colours on %s only the ports that a bare number names', async (dialect, names, titles) => {
    render(<WriteTab {...props({ dialect })} />);
    await loadNames([...names]);
    fireEvent.click(button('+ Add port row'));
    fireEvent.change(screen.getByLabelText('Ports'), { target: { value: '1, te1/0/2' } });
    expect(portButtons().map((b) => b.title)).toEqual(titles);
  });

  it.each([
    ['a reset', () => {
      answers.push(true);
      fireEvent.click(button('Reset'));
    }],
    ['an import', () => {
      files.set('/in.json', '{}');
      fake.ops.set('dialog|open', '/in.json');
      fireEvent.click(button('Import JSON…'));
    }],
    ['its deletion', () => fireEvent.click(screen.getByTitle('Delete profile'))],
  ])('assigns no profile once the chosen one is gone after %s', async (_, loseIt) => {
    render(<WriteTab {...props()} />);
    await loadNames(['gi1/0/1', 'gi1/0/2']);
    fireEvent.click(button('+ Add profile'));
    const choice = screen.getByLabelText('Profile to assign') as HTMLSelectElement;
    fireEvent.change(choice, { target: { value: 'profile1' } });
    expect(choice.value).toBe('profile1');
    loseIt();
    await settle();
    expect((screen.getByLabelText('Profile to assign') as HTMLSelectElement).value).toBe('');
    fireEvent.click(portButtons()[0]);
    fireEvent.click(button('Assign'));
    await settle();
    expect(lastConfig().ports.at(-1)).toEqual({ range: 'gi1/0/1' });
  });

  it('keeps the row and the focus of a renamed profile', async () => {
    render(<WriteTab {...props()} />);
    fireEvent.click(button('+ Add profile'));
    const name = screen.getByLabelText('Name') as HTMLInputElement;
    const mode = screen.getByLabelText('Mode') as HTMLSelectElement;
    name.focus();
    fireEvent.change(name, { target: { value: 'Dante Secondary' } });
    // Tab: the focus moves on, and the name is committed on blur.
    mode.focus();
    await settle();
    expect(screen.getByLabelText('Name')).toBe(name);
    expect(name.value).toBe('Dante-Secondary');
    expect(mode.isConnected).toBe(true);
    expect(document.activeElement).toBe(mode);
    expect(Object.keys(lastConfig().portProfiles)).toEqual(['Dante-Secondary']);
  });
});

describe('long tables', () => {
  // Rows lie 31 px apart in the page until a rendered row was measured,
  // and nothing is laid out here; the window is 768 px high.
  const pitch = 31;
  const longDoc = (vlans: number, ports: number, name = 'Zone') => ({
    vlans: Array.from({ length: vlans }, (_, i) => ({ id: i + 1, name: `${name} ${i + 1}` })),
    ports: Array.from({ length: ports }, (_, i) => ({ range: `gi1/0/${i + 1}`, description: `Row ${i + 1}` })),
  });
  const tables = {
    vlans: { header: 'IGMP snooping', field: 'Name', first: (i: number) => `Zone ${i + 1}` },
    ports: { header: 'Shut down', field: 'Description', first: (i: number) => `Row ${i + 1}` },
  };
  type Table = keyof typeof tables;
  const body = (t: Table) =>
    screen.getByRole('columnheader', { name: tables[t].header }).closest('table')!.querySelector('tbody')!;
  const shown = (t: Table) =>
    within(body(t))
      .getAllByLabelText(tables[t].field)
      .map((i) => (i as HTMLInputElement).value);
  const spacers = (t: Table) => Array.from(body(t).querySelectorAll<HTMLElement>('tr.spacer'));
  // Where the table's top lies in the window, in px.
  const place = (t: Table, top: number) => {
    vi.spyOn(body(t), 'getBoundingClientRect').mockReturnValue({ top, bottom: top + 100000, height: 100000 } as DOMRect);
  };
  const scrollTo = (t: Table, row: number) => {
    place(t, -row * pitch);
    act(() => void window.dispatchEvent(new Event('scroll')));
  };
  // The rows shown, the spacers and what they stand for add up to the table.
  const expectWhole = (t: Table, count: number) => {
    const rows = body(t).querySelectorAll('tr:not(.spacer)').length;
    const spaced = spacers(t).reduce((sum, s) => sum + parseFloat(s.style.height), 0);
    expect(rows + spaced / pitch).toBeCloseTo(count);
  };

  it.each([
    ['vlans', 4094, 2000],
    ['ports', 500, 400],
  ] as const)('renders a window of the %s table and the rows in view after scrolling', async (t, count, row) => {
    render(<WriteTab {...props()} />);
    await importText(JSON.stringify(longDoc(4094, 500)));
    const first = shown(t);
    expect(first[0]).toBe(tables[t].first(0));
    expect(first.length).toBeGreaterThan(768 / pitch);
    expect(first.length).toBeLessThan(100);
    expect(first).toEqual(first.map((_, i) => tables[t].first(i)));
    expectWhole(t, count);

    scrollTo(t, row);
    const later = shown(t);
    expect(later).toContain(tables[t].first(row));
    expect(later).toContain(tables[t].first(row + 20));
    expect(later).not.toContain(tables[t].first(0));
    expect(later.length).toBeLessThan(100);
    const start = Number(later[0].split(' ')[1]) - 1;
    expect(later).toEqual(later.map((_, i) => tables[t].first(start + i)));
    expectWhole(t, count);
    // The rows stay the table's rows for everything that counts them.
    expect(within(body(t)).getAllByRole('row')).toHaveLength(later.length);
  });

  it('sends an edit in a windowed row to the document', async () => {
    render(<WriteTab {...props()} />);
    await importText(JSON.stringify(longDoc(4094, 500)));
    scrollTo('vlans', 3000);
    const row = within(body('vlans')).getByDisplayValue('Zone 3001').closest('tr')!;
    fireEvent.change(within(row).getByLabelText('Name'), { target: { value: 'Stage' } });
    fireEvent.click(within(row).getByLabelText('Querier'));
    scrollTo('ports', 450);
    const port = within(body('ports')).getByDisplayValue('Row 451').closest('tr')!;
    fireEvent.change(within(port).getByLabelText('Description'), { target: { value: 'Desk' } });
    fireEvent.click(within(port).getByLabelText('Shut down'));
    await settle();
    const config = lastConfig();
    expect(config.vlans.slice(2999, 3002)).toEqual([
      { id: 3000, name: 'Zone 3000' },
      { id: 3001, name: 'Stage', igmp: { querier: true } },
      { id: 3002, name: 'Zone 3002' },
    ]);
    expect(config.ports.slice(449, 452)).toEqual([
      { range: 'gi1/0/450', description: 'Row 450' },
      { range: 'gi1/0/451', description: 'Desk', shutdown: true },
      { range: 'gi1/0/452', description: 'Row 452' },
    ]);
    expect(screen.getByDisplayValue('Stage')).toBeInTheDocument();
  });

  it('keeps the row being edited while the view moves away from it', async () => {
    render(<WriteTab {...props()} />);
    await importText(JSON.stringify(longDoc(4094, 0)));
    const row = within(body('vlans')).getByDisplayValue('Zone 3').closest('tr')!;
    const name = within(row).getByLabelText('Name') as HTMLInputElement;
    act(() => name.focus());
    scrollTo('vlans', 2500);
    expect(document.activeElement).toBe(name);
    expect(shown('vlans')).toContain('Zone 2501');
    expect(shown('vlans')[0]).toBe('Zone 3');
    expectWhole('vlans', 4094);
    fireEvent.change(name, { target: { value: 'Zone 3b' } });
    // On to the next field of the same row, as Tab goes.
    const ip = within(row).getByLabelText('IP address/prefix') as HTMLInputElement;
    act(() => ip.focus());
    fireEvent.change(ip, { target: { value: '10.0.3.1/24' } });
    await settle();
    expect(lastConfig().vlans[2]).toEqual({ id: 3, name: 'Zone 3b', ip: '10.0.3.1/24' });

    // Once the focus has left the table the row goes with the window.
    act(() => screen.getByPlaceholderText('Leave as is').focus());
    scrollTo('vlans', 2501);
    expect(shown('vlans')).not.toContain('Zone 3b');
    expect(row.isConnected).toBe(false);
  });

  it('shows the imported rows after each import', async () => {
    render(<WriteTab {...props()} />);
    await importText(JSON.stringify(longDoc(4094, 500)));
    scrollTo('vlans', 1000);
    expect(shown('vlans')).toContain('Zone 1001');
    await importText(JSON.stringify(longDoc(1500, 500, 'Hall')));
    expect(shown('vlans')).toContain('Hall 1001');
    expect(shown('vlans').every((v) => v.startsWith('Hall '))).toBe(true);
    expectWhole('vlans', 1500);
    // Rows past the end of a shorter document are gone.
    scrollTo('vlans', 1490);
    expect(shown('vlans').at(-1)).toBe('Hall 1500');
    expectWhole('vlans', 1500);
  });

  it.each([5, 100])('renders every row of a table of %i rows', async (count) => {
    render(<WriteTab {...props()} />);
    await importText(JSON.stringify(longDoc(4094, 0)));
    await importText(JSON.stringify(longDoc(count, 0)));
    expect(shown('vlans')).toEqual(Array.from({ length: count }, (_, i) => `Zone ${i + 1}`));
    expect(spacers('vlans')).toEqual([]);
  });

  it('follows a long table that content above it moves', async () => {
    const observed: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: ResizeObserverCallback) {
          observed.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      render(<WriteTab {...props()} />);
      await importText(JSON.stringify(longDoc(10, 500)));
      expect(shown('ports')[0]).toBe('Row 1');
      // The VLAN table above shrank by 300 rows: the port table moved up
      // without any pane scrolling.
      place('ports', -300 * pitch);
      act(() => observed.forEach((c) => c([], {} as ResizeObserver)));
      expect(shown('ports')).toContain('Row 301');
      expect(shown('ports')).not.toContain('Row 1');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
