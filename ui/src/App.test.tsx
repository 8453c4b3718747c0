import '@testing-library/jest-dom/vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { deferred, FakeShell } from './test/fakeShell';

let fake: FakeShell;

beforeEach(() => {
  fake = new FakeShell().install();
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__tessavane;
});

async function renderApp() {
  const view = render(<App />);
  // Start-up: the update check, the session-closed subscription and the
  // terminal, which arrives after the first render.
  await waitFor(() => expect(fake.listeners('session-closed')).toBe(1));
  await waitFor(() => expect(terminalKeys()).not.toBeNull());
  await act(async () => undefined);
  return view;
}

const select = (caption: string) => screen.getByLabelText(caption, { selector: 'select' }) as HTMLSelectElement;
const input = (caption: string) => screen.getByLabelText(caption) as HTMLInputElement;
const status = () => document.querySelector('.statusbar')!.textContent;
const messageText = () => document.querySelector('.message')?.textContent ?? null;
const terminalKeys = () => document.querySelector('.xterm-helper-textarea')!;

function typeEnter() {
  fireEvent.keyDown(terminalKeys(), { key: 'Enter', keyCode: 13 });
}

async function connectOverSsh(host = '10.0.0.2') {
  fireEvent.change(select('Connect via'), { target: { value: 'ssh' } });
  fireEvent.change(input('Switch IP'), { target: { value: host } });
  fireEvent.change(input('Password'), { target: { value: 'pw' } });
  fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
}

async function connected() {
  fake.answer('connect', { prompt: 'sw1#', parsersVerified: true });
  await connectOverSsh();
  await screen.findByText('Connected: sw1#');
}

describe('start', () => {
  it.each([
    ['no update', null],
    ['an unreachable update source', () => Promise.reject('Could not resolve host')],
  ])('shows no banner and no message with %s', async (_, answer) => {
    fake.answer('update_check', answer);
    await renderApp();
    expect(document.querySelector('.banner')).toBeNull();
    expect(messageText()).toBeNull();
    expect(status()).toBe('Not connected');
    expect(fake.called('update_install')).toHaveLength(0);
  });

  it('keeps both tabs mounted and hides the one not chosen', async () => {
    await renderApp();
    const [read, write] = Array.from(document.querySelectorAll('.panel > div'));
    expect(read).toBeVisible();
    expect(write).not.toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Write' }));
    expect(read).not.toBeVisible();
    expect(write).toBeVisible();
    expect(screen.getByRole('button', { name: 'Write' })).toHaveClass('active');
  });
});

describe('session end', () => {
  it('shows nothing after the user pressed Disconnect', async () => {
    fake.answer('disconnect', () => {
      fake.emit('session-closed');
      return null;
    });
    await renderApp();
    await connected();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await waitFor(() => expect(fake.called('disconnect')).toHaveLength(1));
    expect(status()).toBe('Not connected');
    expect(messageText()).toBeNull();
  });

  it('keeps the connect error after a failed login', async () => {
    fake.answer('connect', () => {
      fake.emit('session-closed');
      return Promise.reject('The switch rejected the username or password.');
    });
    await renderApp();
    await connectOverSsh();
    await screen.findByText('The switch rejected the username or password.');
    fake.emit('session-closed');
    await act(async () => undefined);
    expect(messageText()).toContain('The switch rejected the username or password.');
    expect(status()).toBe('Not connected');
  });

  it('says so when the switch drops a live session', async () => {
    await renderApp();
    await connected();
    act(() => fake.emit('session-closed'));
    expect(messageText()).toContain('The switch closed the connection.');
    expect(status()).toBe('Not connected');
    expect(screen.getByRole('button', { name: 'Connect' })).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(messageText()).toBeNull();
  });
});

describe('connect', () => {
  it.each([
    ['serial with no ports', 'serial', '', 'Pick a serial port first.'],
    ['ssh with a blank address', 'ssh', '   ', "Enter the switch's IP address."],
    ['telnet with no address', 'telnet', '', "Enter the switch's IP address."],
  ])('%s stops before the backend', async (_, kind, host, error) => {
    await renderApp();
    expect(screen.getByRole('option', { name: 'No ports found' })).toBeInTheDocument();
    fireEvent.change(select('Connect via'), { target: { value: kind } });
    if (kind !== 'serial') fireEvent.change(input('Switch IP'), { target: { value: host } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(messageText()).toContain(error);
    expect(document.querySelector('.busy')).toBeNull();
    expect(fake.called('connect')).toHaveLength(0);
  });

  it('sends the request, shows the busy text and locks the bar until the answer', async () => {
    const answer = deferred();
    fake.answer('connect', () => answer.promise).answer('send_input', null);
    await renderApp();
    fireEvent.change(select('Manufacturer'), { target: { value: 'aruba' } });
    fireEvent.change(select('Connect via'), { target: { value: 'ssh' } });
    fireEvent.change(input('Switch IP'), { target: { value: ' 10.0.0.2 ' } });
    fireEvent.change(input('Username'), { target: { value: 'manager' } });
    fireEvent.change(input('Password'), { target: { value: ' p w ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));

    expect(document.querySelector('.busy')).toHaveTextContent('Connecting…');
    expect(screen.getByRole('button', { name: 'Connect' })).toBeDisabled();
    for (const caption of ['Connect via', 'Switch IP', 'Username', 'Password', 'Enable password'])
      expect(screen.getByLabelText(caption)).toBeDisabled();
    // The dialect cannot drift from the session being opened.
    for (const caption of ['Manufacturer', 'Model', 'OS']) expect(select(caption)).toBeDisabled();
    typeEnter();
    expect(fake.called('send_input')).toHaveLength(0);

    expect(fake.called('connect')[0].args).toEqual({
      req: {
        transport: { kind: 'ssh', host: '10.0.0.2', port: 22 },
        dialect: 'aruba-aos-s',
        user: 'manager',
        password: ' p w ',
        enablePassword: '',
      },
    });
    await act(async () => answer.resolve({ prompt: 'HP-2530#', parsersVerified: false }));
    expect(status()).toContain('Connected: HP-2530#');
    expect(status()).toContain('MAC and multicast tables for this OS are read on a best-effort basis.');
    expect(document.querySelector('.busy')).toBeNull();
    expect(document.querySelector('.dot')).toHaveClass('on');
    for (const caption of ['Manufacturer', 'Model', 'OS']) expect(select(caption)).toBeDisabled();

    typeEnter();
    expect(fake.called('send_input').map((c) => c.args)).toEqual([{ data: '\r' }]);
  });

  it('shows a failure in the backend words and stays not connected', async () => {
    fake.answer('connect', () => Promise.reject('Could not connect to 10.0.0.9:23: Connection refused'));
    await renderApp();
    fireEvent.change(select('Connect via'), { target: { value: 'telnet' } });
    fireEvent.change(input('Switch IP'), { target: { value: '10.0.0.9' } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await screen.findByText('Could not connect to 10.0.0.9:23: Connection refused');
    expect(fake.called('connect')[0].args.req).toMatchObject({ transport: { port: 23 } });
    expect(status()).toBe('Not connected');
    expect(document.querySelector('.busy')).toBeNull();
    expect(select('Manufacturer')).toBeEnabled();
  });

  it('clears the shown message on success', async () => {
    await renderApp();
    fireEvent.change(select('Connect via'), { target: { value: 'ssh' } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(messageText()).toContain("Enter the switch's IP address.");
    await connected();
    expect(messageText()).toBeNull();
  });

  it('drops keystrokes while not connected', async () => {
    fake.answer('send_input', null);
    await renderApp();
    typeEnter();
    expect(fake.called('send_input')).toHaveLength(0);
  });
});

describe('serial settings', () => {
  it('proposes the baud rate of the dialect', async () => {
    await renderApp();
    const baud = () => select('Baud').value;
    expect(baud()).toBe('115200');
    fireEvent.change(select('Manufacturer'), { target: { value: 'aruba' } });
    expect(select('Model').value).toBe('aos-s');
    expect(baud()).toBe('9600');
    fireEvent.change(select('Baud'), { target: { value: '38400' } });
    fireEvent.change(select('Manufacturer'), { target: { value: 'cisco' } });
    expect(baud()).toBe('115200');
    fireEvent.change(select('Baud'), { target: { value: '38400' } });
    fireEvent.change(select('Model'), { target: { value: 'c1200' } });
    expect(baud()).toBe('38400');
    fireEvent.change(select('Manufacturer'), { target: { value: 'extreme' } });
    fireEvent.change(select('Model'), { target: { value: 'universal' } });
    expect(baud()).toBe('9600');
    fireEvent.change(select('OS'), { target: { value: 'extreme-voss' } });
    expect(baud()).toBe('9600');
  });

  it('keeps the chosen port while listed and reports a failed refresh', async () => {
    const ports = [
      { name: '/dev/ttyUSB0', description: 'FT232R USB UART' },
      { name: '/dev/ttyUSB1', description: '' },
    ];
    fake.answer('list_serial_ports', ports);
    await renderApp();
    await screen.findByRole('option', { name: '/dev/ttyUSB0 (FT232R USB UART)' });
    fireEvent.change(select('Port'), { target: { value: '/dev/ttyUSB1' } });
    fake.answer('list_serial_ports', [ports[0]]);
    fireEvent.click(screen.getByTitle('Refresh port list'));
    await waitFor(() => expect(select('Port').value).toBe('/dev/ttyUSB0'));
    fake.answer('list_serial_ports', () => Promise.reject('udev is not available'));
    fireEvent.click(screen.getByTitle('Refresh port list'));
    await screen.findByText('udev is not available');
    expect(select('Port').value).toBe('/dev/ttyUSB0');

    fake.answer('connect', { prompt: 'switch>', parsersVerified: true });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await screen.findByText('Connected: switch>');
    expect(fake.called('connect')[0].args.req).toMatchObject({
      transport: { kind: 'serial', port: '/dev/ttyUSB0', baud: 115200 },
    });
    expect(screen.getByTitle('Refresh port list')).toBeDisabled();
  });
});

describe('toolbar', () => {
  it('offers a second OS only on Extreme Universal and shows model notes', async () => {
    await renderApp();
    expect(select('OS')).toBeDisabled();
    fireEvent.change(select('Model'), { target: { value: 'sg300' } });
    expect(screen.getByText('L3 mode needs a reboot')).toHaveClass('note');
    fireEvent.change(select('Manufacturer'), { target: { value: 'extreme' } });
    fireEvent.change(select('Model'), { target: { value: 'universal' } });
    expect(select('OS')).toBeEnabled();
    expect(within(select('OS')).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Switch Engine (EXOS)',
      'Fabric Engine (VOSS)',
    ]);
    fireEvent.change(select('Manufacturer'), { target: { value: 'netgear' } });
    const smart = screen.getByRole('option', { name: 'GS7xx Smart / Insight (not supported)' });
    expect(smart).toBeDisabled();
  });
});

describe('updates', () => {
  it('installs an update found at start and offers a retry after a failure', async () => {
    fake.answer('update_check', { version: '0.2.0', notes: null });
    fake.answer('update_install', () => Promise.reject('Download failed: HTTP 404'));
    await renderApp();
    await screen.findByText("Couldn't install Tessavane 0.2.0: Download failed: HTTP 404");
    expect(fake.called('update_install')).toHaveLength(1);
    const hang = deferred();
    fake.answer('update_install', () => hang.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByText("Installing Tessavane 0.2.0. The app restarts by itself when it's done.");
    expect(fake.called('update_install')).toHaveLength(2);
    // No switch operation starts while the install runs.
    expect(screen.getByRole('button', { name: 'Connect' })).toBeDisabled();
    await act(async () => hang.reject('Signature check failed'));
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(document.querySelector('.banner')).toBeNull();
    expect(screen.getByRole('button', { name: 'Connect' })).toBeEnabled();
  });

  it('gives the page back when the install finds nothing newer by now', async () => {
    const install = deferred();
    fake.answer('update_check', { version: '0.2.0', notes: null }).answer('update_install', () => install.promise);
    fake.answer('send_input', null);
    await renderApp();
    await screen.findByText(/Installing Tessavane 0.2.0/);
    expect(screen.getByRole('button', { name: 'Connect' })).toBeDisabled();
    await act(async () => install.resolve(null));
    expect(document.querySelector('.banner')).toBeNull();
    expect(screen.getByRole('button', { name: 'Connect' })).toBeEnabled();
    await connected();
    typeEnter();
    expect(fake.called('send_input').map((c) => c.args)).toEqual([{ data: '\r' }]);
  });

  it('starts no second install when Help finds the release while one runs', async () => {
    const install = deferred();
    fake.answer('update_check', { version: '0.2.0', notes: null }).answer('update_install', () => install.promise);
    await renderApp();
    await waitFor(() => expect(fake.called('update_install')).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await act(async () => undefined);
    expect(fake.called('update_check')).toHaveLength(2);
    expect(fake.called('update_install')).toHaveLength(1);
    expect(screen.getByText(/Installing Tessavane 0.2.0/)).toBeInTheDocument();
    await act(async () => install.reject('Signature check failed'));
    await screen.findByText("Couldn't install Tessavane 0.2.0: Signature check failed");
    expect(screen.getByRole('button', { name: 'Connect' })).toBeEnabled();
  });

  it.each([
    ['runs', () => deferred().promise, "Installing Tessavane 0.2.0. The app restarts by itself when it's done."],
    [
      'has failed',
      () => Promise.reject('Download failed: HTTP 404'),
      "Couldn't install Tessavane 0.2.0: Download failed: HTTP 404",
    ],
  ])('has Help say what the banner says while an install %s and nothing newer is found', async (_, install, said) => {
    fake.answer('update_check', { version: '0.2.0', notes: null }).answer('update_install', install);
    await renderApp();
    await waitFor(() => expect(document.querySelector('.banner')).toHaveTextContent(said));
    fake.answer('update_check', null);
    fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await waitFor(() => expect(document.querySelector('.update-status')).toHaveTextContent(said));
    expect(screen.queryByText('You have the latest version.')).toBeNull();
    expect(fake.called('update_install')).toHaveLength(1);
  });

  it('has Help follow the banner once the install finds nothing newer', async () => {
    const install = deferred();
    fake.answer('update_check', { version: '0.2.0', notes: null }).answer('update_install', () => install.promise);
    await renderApp();
    await waitFor(() => expect(fake.called('update_install')).toHaveLength(1));
    fake.answer('update_check', null);
    fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await waitFor(() =>
      expect(document.querySelector('.update-status')).toHaveTextContent(/^Installing Tessavane 0.2.0/),
    );
    await act(async () => install.resolve(null));
    expect(document.querySelector('.banner')).toBeNull();
    expect(document.querySelector('.update-status')).toHaveTextContent(/^You have the latest version.$/);
  });

  it('waits for a running switch operation before installing', async () => {
    const answer = deferred();
    const check = deferred();
    fake.answer('connect', () => answer.promise).answer('update_check', () => check.promise);
    fake.answer('update_install', () => deferred().promise);
    render(<App />);
    await waitFor(() => expect(fake.listeners('session-closed')).toBe(1));
    await connectOverSsh();
    expect(document.querySelector('.busy')).toHaveTextContent('Connecting…');
    await act(async () => check.resolve({ version: '0.2.0', notes: null }));
    expect(fake.called('update_install')).toHaveLength(0);
    await act(async () => answer.resolve({ prompt: 'sw1#', parsersVerified: true }));
    await waitFor(() => expect(fake.called('update_install')).toHaveLength(1));
    expect(screen.getByText(/Installing Tessavane 0.2.0/)).toBeInTheDocument();
    // Typing would mix with nothing, but the session stays usable to leave it.
    expect(screen.getByRole('button', { name: 'Disconnect' })).toBeEnabled();
  });
});

describe('an update found during a switch operation', () => {
  // The question stays open until the test answers it.
  let asked: ReturnType<typeof deferred<boolean>>[];
  beforeEach(() => {
    asked = [];
    fake.ops.set('dialog|ask', () => {
      const d = deferred<boolean>();
      asked.push(d);
      return d.promise;
    });
  });

  async function writeTabConnected() {
    await connected();
    fireEvent.click(screen.getByRole('button', { name: 'Write' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Send to switch' })).toBeEnabled());
  }

  it('waits for a send from its question to its result', async () => {
    const check = deferred();
    const apply = deferred();
    fake.answer('update_check', () => check.promise).answer('apply_config', () => apply.promise);
    fake.answer('update_install', () => deferred().promise);
    await renderApp();
    await writeTabConnected();
    fireEvent.click(screen.getByRole('button', { name: 'Send to switch' }));
    await waitFor(() => expect(asked).toHaveLength(1));
    await act(async () => check.resolve({ version: '0.2.0', notes: null }));
    expect(screen.getByText(/Installing Tessavane 0.2.0/)).toBeInTheDocument();
    expect(fake.called('update_install')).toHaveLength(0);
    await act(async () => asked[0].resolve(true));
    await waitFor(() => expect(fake.called('apply_config')).toHaveLength(1));
    expect(fake.called('update_install')).toHaveLength(0);
    await act(async () =>
      apply.resolve({ backupPath: '/b', sent: 0, total: 0, failedCommand: null, error: null, saved: true, skipped: [] }),
    );
    await waitFor(() => expect(fake.called('update_install')).toHaveLength(1));
  });

  it.each([
    ['Send to switch', 'dialog|ask'],
    ['Load ports from switch', 'read_port_config'],
  ])('lets %s neither ask nor start once an install has begun', async (label, first) => {
    const check = deferred();
    fake.answer('update_check', () => check.promise).answer('read_port_config', () => deferred().promise);
    fake.answer('update_install', () => deferred().promise);
    await renderApp();
    await writeTabConnected();
    // The answer lands just before the click, before the page has drawn
    // the installing state.
    await act(async () => {
      check.resolve({ version: '0.2.0', notes: null });
      for (let i = 0; i < 100; i++) await Promise.resolve();
      expect(screen.queryByText(/Installing Tessavane/)).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: label }));
    });
    await waitFor(() => expect(fake.called('update_install')).toHaveLength(1));
    await act(async () => undefined);
    const started = [...fake.calls.map((c) => c.name), ...fake.opCalls.map((c) => c.op)];
    expect(started).not.toContain(first);
    expect(fake.called('apply_config')).toHaveLength(0);
  });
});

describe('help', () => {
  it('opens with its sections and version and closes by Escape, outside click or ✕', async () => {
    await renderApp();
    const open = () => fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    open();
    const dialog = screen.getByRole('dialog', { name: 'Help' });
    expect(within(dialog).getAllByRole('heading', { level: 3 })).toHaveLength(10);
    await within(dialog).findByText('Tessavane 0.1.0');
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    const overlay = document.querySelector('.overlay')!;
    // A text selection dragged out of the dialog ends on the overlay.
    const paragraph = screen.getByRole('dialog').querySelector('p')!;
    fireEvent.mouseDown(paragraph);
    fireEvent.mouseUp(overlay);
    fireEvent.click(overlay);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.mouseDown(overlay);
    fireEvent.mouseUp(overlay);
    fireEvent.click(overlay);
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Close help' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('leaves the product name alone when the version cannot be read', async () => {
    fake.ops.delete('app|version');
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    await act(async () => undefined);
    expect(document.querySelector('.dialog-foot span')).toHaveTextContent(/^Tessavane$/);
  });

  it('checks for updates on demand', async () => {
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: '? Help' }));
    const check = () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    const pending = deferred();
    fake.answer('update_check', () => pending.promise);
    check();
    expect(screen.getByText('Checking…')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
    await act(async () => pending.resolve(null));
    expect(screen.getByText('You have the latest version.')).toBeInTheDocument();
    fake.answer('update_check', () => Promise.reject('timed out'));
    check();
    await screen.findByText("Couldn't check for updates: timed out");
    fake.answer('update_check', { version: '0.3.0', notes: 'x' });
    fake.answer('update_install', () => deferred().promise);
    check();
    await screen.findByText(/Installing Tessavane 0.3.0/);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
