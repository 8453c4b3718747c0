import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MacEntry } from '../bridge';
import { deferred, FakeShell } from '../test/fakeShell';
import { ReadTab } from './ReadTab';

let shell: FakeShell;
let log: string[];

beforeEach(() => {
  shell = new FakeShell().install();
  log = [];
});

afterEach(() => {
  cleanup();
  delete window.__tessavane;
});

// Holds the busy text as App does and writes every message to the log.
function Harness({ connected = true, prompt = 'core-sw1#' }: { connected?: boolean; prompt?: string }) {
  const [busy, setBusy] = useState<string | null>(null);
  return (
    <>
      <output data-testid="busy">{busy ?? ''}</output>
      <ReadTab
        connected={connected}
        busy={busy !== null}
        prompt={prompt}
        setBusy={setBusy}
        onError={(t) => log.push('error: ' + t)}
        onNotice={(t) => log.push('notice: ' + t)}
      />
    </>
  );
}

const mac = (port: string, vlan: number | null, m: string, kind = 'dynamic'): MacEntry => ({
  port,
  vlan,
  mac: m,
  kind,
});

const macRows = [
  mac('gi1/0/10', 20, '00:00:00:00:00:0a'),
  mac('gi1/0/2', 10, '00:00:00:00:00:02'),
  mac('0', 1, '00:00:00:00:00:ff', 'self'),
  mac('gi1/0/1', null, '00:00:00:00:00:01'),
];

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
}

function tableRows() {
  return screen
    .getAllByRole('row')
    .slice(1)
    .map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
}

async function pullMacs(rows = macRows) {
  shell.answer('read_mac_table', rows);
  await click('MAC table');
  await click('Pull MAC table');
}

describe('ReadTab', () => {
  it('keeps the pulled rows and shows the backend text when a pull fails', async () => {
    render(<Harness />);
    await pullMacs();
    expect(tableRows().map((r) => r[0])).toEqual(['gi1/0/1', 'gi1/0/2', 'gi1/0/10']);
    expect(screen.getByText('3 of 4 entries')).toBeInTheDocument();

    const answer = deferred();
    shell.answer('read_mac_table', () => answer.promise);
    await click('Pull MAC table');
    expect(screen.getByTestId('busy')).toHaveTextContent('Reading MAC address table…');
    expect(screen.getByRole('button', { name: 'Pull MAC table' })).toBeDisabled();
    await act(async () => answer.reject('Not connected to a switch.'));
    expect(log).toEqual(['error: Not connected to a switch.']);
    expect(screen.getByTestId('busy')).toHaveTextContent('');
    expect(tableRows()).toHaveLength(3);
  });

  it('merges resolved and scanned IPs and counts the entries returned', async () => {
    render(<Harness />);
    await pullMacs();
    const arp = (n: number) =>
      Array.from({ length: n }, (_, i) => ({
        ip: `10.0.0.${i + 1}`,
        mac: i === 0 ? '00:00:00:00:00:02' : `00:00:00:00:01:0${i}`,
        vlan: 10,
        interface: '',
      }));
    for (const n of [1, 2, 0]) {
      shell.answer('read_arp', arp(n));
      await click('Resolve IPs (switch ARP)');
    }
    expect(log).toEqual([
      'notice: Found 1 IP address in the switch ARP table.',
      'notice: Found 2 IP addresses in the switch ARP table.',
      'notice: The switch ARP table had no entries.',
    ]);
    // The empty answer did not empty the map.
    expect(tableRows()[1]).toEqual(['gi1/0/2', '10', '00:00:00:00:00:02', '10.0.0.1', 'dynamic']);

    log = [];
    fireEvent.change(screen.getByPlaceholderText('Subnet, e.g. 10.10.20.0/24'), {
      target: { value: '10.9.0.0/24' },
    });
    for (const n of [1, 0, 3]) {
      shell.answer('scan_subnet', () =>
        arp(n).map((e) => ({ ...e, ip: e.ip.replace('10.0', '10.9'), vlan: null })),
      );
      await click('Scan subnet');
    }
    expect(shell.called('scan_subnet').map((c) => c.args)).toEqual(
      Array(3).fill({ cidr: '10.9.0.0/24' }),
    );
    expect(log).toEqual([
      'notice: Found 1 device on 10.9.0.0/24.',
      'notice: Found 0 devices on 10.9.0.0/24.',
      'notice: Found 3 devices on 10.9.0.0/24.',
    ]);
    expect(tableRows()[1][3]).toBe('10.9.0.1');

    fireEvent.change(screen.getByPlaceholderText('Filter by port, MAC, IP or VLAN'), {
      target: { value: '10.9' },
    });
    expect(tableRows().map((r) => r[0])).toEqual(['gi1/0/2']);
    expect(screen.getByText('1 of 4 entries')).toBeInTheDocument();
  });

  it('offers the subnet scan without a connection once MAC rows exist, but not while busy', async () => {
    const { rerender } = render(<Harness />);
    await click('MAC table');
    const scan = () => screen.getByRole('button', { name: 'Scan subnet' });
    fireEvent.change(screen.getByPlaceholderText('Subnet, e.g. 10.10.20.0/24'), {
      target: { value: '  10.0.0.0/24' },
    });
    expect(scan()).toBeDisabled();
    await pullMacs();
    rerender(<Harness connected={false} />);
    expect(scan()).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Pull MAC table' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Resolve IPs (switch ARP)' })).toBeDisabled();

    const answer = deferred();
    shell.answer('scan_subnet', () => answer.promise);
    await click('Scan subnet');
    expect(screen.getByTestId('busy').textContent).toBe('Scanning   10.0.0.0/24…');
    expect(scan()).toBeDisabled();
    await act(async () => answer.reject('Pick a subnet between /22 and /30.'));
    expect(scan()).toBeEnabled();
    expect(log).toEqual(['error: Pick a subnet between /22 and /30.']);

    fireEvent.change(screen.getByPlaceholderText('Subnet, e.g. 10.10.20.0/24'), {
      target: { value: '   ' },
    });
    expect(scan()).toBeDisabled();
  });

  it('shows the querier table, or the raw output with the command when there are no rows', async () => {
    render(<Harness />);
    await click('Querier');
    expect(screen.getByText('Pull the IGMP querier status to see it here.')).toBeInTheDocument();
    shell.answer('read_querier', {
      command: 'show ip igmp snooping interface <vlan>',
      raw: 'show ip igmp snooping interface 1\nIGMP Snooping is enabled\n\n',
      headers: ['VLAN', 'Snooping'],
      rows: [['1', 'enabled']],
    });
    await click('Pull querier status');
    expect(tableRows()).toEqual([['1', 'enabled']]);
    const box = screen.getByRole('checkbox', { name: "Show the switch's raw output" });
    fireEvent.click(box);
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.queryByText(/Couldn't lay this out/)).toBeNull();
    expect(document.querySelector('pre.output')?.textContent).toBe(
      'show ip igmp snooping interface 1\nIGMP Snooping is enabled',
    );

    shell.answer('read_querier', {
      command: 'show ip igmp',
      raw: '  Querier: <odd> output \n',
      headers: [],
      rows: [],
    });
    await click('Pull querier status');
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(
      screen.getByText("Couldn't lay this out as a table, so here is what the switch returned for show ip igmp."),
    ).toBeInTheDocument();
    expect(document.querySelector('pre.output')?.textContent).toBe('Querier: <odd> output');
    expect(screen.getByRole('button', { name: 'Export CSV…' })).toBeDisabled();

    shell.answer('read_querier', { command: 'show ip igmp', raw: ' \r\n', headers: [], rows: [] });
    await click('Pull querier status');
    expect(screen.getByText('The switch returned nothing. IGMP snooping may be off.')).toBeInTheDocument();
  });

  it('tells an empty multicast pull from no pull at all', async () => {
    const { rerender } = render(<Harness connected={false} />);
    await click('Multicast');
    expect(screen.getByText('Connect to a switch first.')).toBeInTheDocument();
    rerender(<Harness />);
    expect(screen.getByText('Pull IGMP snooping groups to see it here.')).toBeInTheDocument();
    shell.answer('read_multicast', [
      { vlan: 1, group: '239.255.0.1', ports: ['gi1/0/3', 'gi1/0/4'] },
    ]);
    await click('Pull multicast groups');
    expect(tableRows()).toEqual([
      [
        '1',
        '239.255.0.1',
        'sACN (E1.31) universe 1, a Dante multicast flow, or an NDI multicast stream',
        'gi1/0/3, gi1/0/4',
      ],
    ]);
    shell.answer('read_multicast', []);
    await click('Pull multicast groups');
    expect(screen.getByText(/^No multicast groups found\. Either nothing/)).toBeInTheDocument();
    // Switching sub-tabs keeps what was pulled.
    await click('Running config');
    await click('Multicast');
    expect(screen.getByText(/^No multicast groups found\./)).toBeInTheDocument();
  });

  it('exports what is shown through the save dialog', async () => {
    render(<Harness prompt="switch01(config)#" />);
    await pullMacs();
    fireEvent.change(screen.getByPlaceholderText('Filter by port, MAC, IP or VLAN'), {
      target: { value: '0/1' },
    });
    shell.ops.set('dialog|save', '/tmp/out.csv');
    shell.answer('save_text_file', null);
    await click('Export CSV…');
    const [dialog] = shell.opCalls.filter((c) => c.op === 'dialog|save');
    expect(dialog.args.defaultPath).toMatch(/^switch01_mac-table_\d{8}-\d{4}\.csv$/);
    expect(dialog.args.filters).toEqual([{ name: 'CSV', extensions: ['csv'] }]);
    expect(shell.called('save_text_file')[0].args).toEqual({
      path: '/tmp/out.csv',
      contents:
        'Port,VLAN,MAC Address,IP Address,Type\r\n' +
        'gi1/0/1,,00:00:00:00:00:01,,dynamic\r\n' +
        'gi1/0/10,20,00:00:00:00:00:0a,,dynamic\r\n',
    });
    expect(log).toEqual(['notice: Saved to /tmp/out.csv']);

    shell.ops.set('dialog|save', null);
    await click('Export CSV…');
    expect(shell.called('save_text_file')).toHaveLength(1);
    shell.ops.set('dialog|save', '/ro/out.csv');
    shell.answer('save_text_file', () =>
      Promise.reject('Could not save /ro/out.csv: Read-only file system (os error 30)'),
    );
    await click('Export CSV…');
    expect(log.slice(1)).toEqual(['error: Could not save /ro/out.csv: Read-only file system (os error 30)']);

    fireEvent.change(screen.getByPlaceholderText('Filter by port, MAC, IP or VLAN'), {
      target: { value: 'nothing like it' },
    });
    expect(screen.getByRole('button', { name: 'Export CSV…' })).toBeDisabled();
    expect(screen.getAllByRole('row')).toHaveLength(1);
  });

  it('shows switch output as text and saves it unchanged', async () => {
    render(<Harness prompt="" />);
    expect(screen.getByRole('button', { name: 'Save to file…' })).toBeDisabled();
    const config = 'hostname <b>sw</b>\r\n<script>alert(1)</script>\r\n';
    shell.answer('read_running_config', config);
    await click('Pull running config');
    expect(document.querySelector('pre.output')?.textContent).toBe(config);
    expect(document.querySelector('pre.output b, pre.output script')).toBeNull();
    shell.ops.set('dialog|save', '/tmp/cfg.txt');
    shell.answer('save_text_file', null);
    await click('Save to file…');
    const [dialog] = shell.opCalls.filter((c) => c.op === 'dialog|save');
    expect(dialog.args.defaultPath).toMatch(/^switch_running-config_\d{8}-\d{4}\.txt$/);
    expect(dialog.args.filters).toEqual([{ name: 'Text', extensions: ['txt'] }]);
    expect(shell.called('save_text_file')[0].args.contents).toBe(config);
  });

  it('draws a large table in a window of rows', async () => {
    const many = Array.from({ length: 5000 }, (_, i) =>
      mac(`gi1/0/${i % 48}`, 1 + (i % 7), `00:00:00:00:${(i >> 8).toString(16)}:${(i & 255).toString(16)}`),
    );
    render(<Harness />);
    await pullMacs(many);
    expect(screen.getByText('5000 of 5000 entries')).toBeInTheDocument();
    const drawn = document.querySelectorAll('tr[data-row]').length;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(500);
    expect(tableRows()[0][0]).toBe('gi1/0/0');
  });
});
