"""Shared pieces of the end-to-end tests: the fake switch behind the real
daemons (busybox telnetd, OpenSSH sshd) on a loopback address of the test's
own, the application under WebKitWebDriver, page helpers that act as a user
does (real clicks and keystrokes), and a screenshot of the X server.

The page always uses ports 23 and 22, so the daemons need a whole loopback
address and root to bind those ports; `skip_reason()` says when that is not
possible."""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, WebDriverError, clear, click, find, send_keys  # noqa: E402,F401

ROOT = os.environ.get('TV_SOURCE_DIR') or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
FAKE_SWITCH = os.path.join(ROOT, 'tests', 'fixtures', 'fake_switch.py')
BUSYBOX = '/bin/busybox'
SSHD = '/usr/sbin/sshd'
SSH_PASSWORD = 'Tv-e2e-pass1'


def main(verbosity=2):
    """unittest.main for the test scripts, telling a skip from a pass: a run
    that passed but skipped something exits 77, which CTest shows as
    skipped, and fails where CI is set, since every dependency must be there."""
    result = unittest.main(verbosity=verbosity, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if not result.skipped:
        sys.exit(0)
    strict = bool(os.environ.get('CI'))
    print('%d skipped%s:' % (len(result.skipped),
                             ', which fails the run where CI is set' if strict else ''),
          file=sys.stderr)
    for test, reason in result.skipped:
        print('  %s: %s' % (test, reason), file=sys.stderr)
    sys.exit(1 if strict else 77)


def wait_for(check, timeout=20, interval=0.05):
    """Polls `check` until it gives a true value (returned) or the time is up
    (the last value is returned)."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def _bindable(address, port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((address, port))
            return True
        except OSError:
            return False


def skip_reason(ports=(22, 23)):
    """Why the daemons cannot run here, or None."""
    if os.geteuid() != 0:
        return 'needs root: the page connects to ports %s, which only root can bind' % (
            ' and '.join(map(str, ports)))
    if 22 in ports and not os.path.exists(SSHD):
        return 'openssh-server is not installed'
    if 23 in ports and not os.path.exists(BUSYBOX):
        return 'busybox-static is not installed'
    if loopback_address(ports) is None:
        return 'no loopback address has ports %s free' % (ports,)
    return None


def loopback_address(ports=(22, 23), first=2):
    """A 127.0.0.x whose `ports` are free, picked from the process id so that
    parallel runs rarely try the same one."""
    span = 250
    start = first + os.getpid() % span
    for i in range(span):
        address = '127.0.0.%d' % (first + (start - first + i) % span)
        if all(_bindable(address, p) for p in ports):
            return address
    return None


def _port_open(address, port):
    try:
        with socket.create_connection((address, port), timeout=0.5):
            return True
    except OSError:
        return False


class _Daemon:
    def __init__(self, argv, address, port, log):
        self.address, self.port, self.log = address, port, log
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=None if os.environ.get('TV_PEER_STDERR') else
                                     subprocess.DEVNULL, start_new_session=True)
        if not wait_for(lambda: self.proc.poll() is not None or _port_open(address, port), 30):
            self.stop()
            raise RuntimeError('%s did not listen on %s:%d' % (argv[0], address, port))
        if self.proc.poll() is not None:
            raise RuntimeError('%s ended at start' % argv[0])

    def received(self):
        """Every byte the fake switch has read, in order (from its log)."""
        try:
            with open(self.log) as f:
                return b''.join(bytes.fromhex(line.split(' ', 1)[1].strip())
                                for line in f if ' ' in line)
        except FileNotFoundError:
            return b''

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _wrapper(folder, args):
    """The daemons start their login program without arguments: a script
    holds them."""
    path = os.path.join(folder, 'fake-switch')
    quoted = ' '.join("'%s'" % a.replace("'", "'\\''") for a in args)
    with open(path, 'w') as f:
        f.write('#!/bin/sh\nexec /usr/bin/python3 %s --lifetime 300 %s\n' % (FAKE_SWITCH, quoted))
    os.chmod(path, 0o755)
    os.chmod(folder, 0o755)
    return path


class Peers:
    """A folder for the peers' files, and the daemons started in it; all of
    them end with `close()` (or the `with` block)."""

    def __init__(self, address=None):
        self.address = address or loopback_address()
        self.dir = tempfile.mkdtemp(prefix='tv-peers-')
        # The forced command of sshd runs as the test account.
        os.chmod(self.dir, 0o755)
        self.daemons = []
        self.account = None

    def telnet_switch(self, *fake_args):
        """busybox telnetd on port 23 with the fake switch as its login
        program (user admin, password secret unless the arguments say else)."""
        folder = tempfile.mkdtemp(dir=self.dir)
        log = os.path.join(folder, 'received.log')
        wrapper = _wrapper(folder, ['--log', log, *fake_args])
        d = _Daemon([BUSYBOX, 'telnetd', '-F', '-b', self.address, '-p', '23', '-l', wrapper],
                    self.address, 23, log)
        self.daemons.append(d)
        return d

    def ssh_switch(self, *fake_args):
        """OpenSSH's sshd on port 22, with the fake switch as its forced
        command; log in as `self.ssh_user()` with SSH_PASSWORD."""
        folder = tempfile.mkdtemp(dir=self.dir)
        log = os.path.join(folder, 'received.log')
        wrapper = _wrapper(folder, ['--login', 'none', '--log', log, *fake_args])
        user = self.ssh_user()
        open(log, 'a').close()
        shutil.chown(log, user)
        key = os.path.join(folder, 'host')
        subprocess.run(['ssh-keygen', '-q', '-N', '', '-t', 'ed25519', '-f', key], check=True)
        conf = os.path.join(folder, 'sshd.conf')
        with open(conf, 'w') as f:
            f.write('ListenAddress %s:22\nHostKey %s\nPidFile none\nUsePAM no\n'
                    'PasswordAuthentication yes\nKbdInteractiveAuthentication no\n'
                    'PubkeyAuthentication no\nPermitRootLogin no\nStrictModes no\n'
                    'AuthorizedKeysFile none\nLogLevel QUIET\nForceCommand %s\n'
                    % (self.address, key, wrapper))
        os.makedirs('/run/sshd', exist_ok=True)
        d = _Daemon([SSHD, '-D', '-e', '-f', conf], self.address, 22, log)
        self.daemons.append(d)
        return d

    def ssh_user(self):
        """A throw-away system account with SSH_PASSWORD, removed by close()."""
        if self.account is None:
            name = 'tve2e%d' % os.getpid()
            subprocess.run(['useradd', '-M', '-N', '-d', self.dir, '-s', '/bin/sh', name],
                           check=True, capture_output=True)
            self.account = name
            subprocess.run(['chpasswd'], input='%s:%s\n' % (name, SSH_PASSWORD), text=True,
                           check=True, capture_output=True)
        return self.account

    def close(self):
        for d in self.daemons:
            d.stop()
        self.daemons = []
        if self.account:
            subprocess.run(['userdel', '-f', self.account], capture_output=True)
            self.account = None
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_app(binary, args=(), data_home=None, env=None):
    """The application under WebKitWebDriver, once its page has loaded. A
    data folder of its own keeps SSH host keys and backups out of $HOME.
    `env` replaces the environment the application starts with."""
    if data_home:
        os.environ['XDG_DATA_HOME'] = data_home
        if env is not None:
            env = dict(env, XDG_DATA_HOME=data_home)
    d = Driver(binary, ['--automation', *args], env=env)
    if not wait_for(lambda: d.script('return document.readyState') == 'complete'
                    and d.script('return !!document.querySelector(".app")'), 30):
        d.quit()
        raise RuntimeError('the page did not load')
    return d


# Page helpers. Fields are found by their caption, as a user finds them.
FIELD = '''
const caption = arguments[0];
for (const label of document.querySelectorAll('label.field')) {
  if (label.firstElementChild && label.firstElementChild.textContent === caption)
    return label.querySelector('input, select');
}
return null;
'''


def field_css(driver, caption):
    """A CSS selector for the control under `caption` (it gets a data mark)."""
    mark = 'tv-' + ''.join(c for c in caption.lower() if c.isalnum())
    if not driver.script('const e = (() => {' + FIELD + '})(); '
                         'if (e) e.setAttribute("data-e2e", arguments[1]); return !!e;',
                         caption, mark):
        raise AssertionError('no field captioned %r' % caption)
    return '[data-e2e="%s"]' % mark


def choose(driver, caption, value):
    """Picks the option with `value` in the select under `caption`."""
    css = field_css(driver, caption)
    click(driver, '%s option[value="%s"]' % (css, value))
    if not wait_for(lambda: driver.script('return document.querySelector(arguments[0]).value', css)
                    == value, 5):
        raise AssertionError('could not choose %r in %r' % (value, caption))


def fill(driver, caption, text):
    css = field_css(driver, caption)
    clear(driver, css)
    if text:
        send_keys(driver, css, text)


def button(driver, label):
    """A CSS selector for the button whose text is `label`."""
    driver.script('''
for (const b of document.querySelectorAll('button'))
  if (b.textContent === arguments[0]) { b.setAttribute('data-e2e', 'button'); }
  else b.removeAttribute('data-e2e');''', label)
    return 'button[data-e2e="button"]'


def press(driver, label):
    click(driver, button(driver, label))


def text_of(driver, css):
    return driver.script('const e = document.querySelector(arguments[0]); '
                         'return e ? e.textContent : null;', css)


def status_text(driver):
    return driver.script('const s = document.querySelector(".statusbar"); '
                         'return s ? s.innerText : "";')


def message_text(driver):
    return text_of(driver, '.message .message-text')


def connect(driver, kind, host, user, password, timeout=60):
    """Fills the connection bar and presses Connect; waits for the status
    bar to say connected (returned as text) or for an error message
    (raised)."""
    choose(driver, 'Connect via', kind)
    fill(driver, 'Switch IP', host)
    fill(driver, 'Username', user)
    fill(driver, 'Password', password)
    press(driver, 'Connect')
    got = wait_for(lambda: ('Connected:' in status_text(driver) and status_text(driver))
                   or message_text(driver), timeout)
    if not got or 'Connected:' not in got:
        raise AssertionError('connect failed: %r' % got)
    return got


def terminal_text(driver):
    """The terminal's visible rows and scrollback, one line each, as xterm
    renders them into the DOM."""
    return driver.script('''
const rows = document.querySelectorAll('.terminal .xterm-rows > div');
return Array.from(rows, (r) => r.textContent.replace(/\\u00a0/g, ' ').trimEnd()).join('\\n');''')


WEBDRIVER_KEYS = {'\r': '\ue007', '\x1b': '\ue00c', '\t': '\ue004', '\b': '\ue003'}


def keys(driver, text):
    """Presses and releases each key of `text` on the focused element, in one
    burst (Enter as \\r, Escape as \\x1b)."""
    actions = []
    for ch in text:
        k = WEBDRIVER_KEYS.get(ch, ch)
        actions += [{'type': 'keyDown', 'value': k}, {'type': 'keyUp', 'value': k}]
    driver.cmd('POST', '/actions', {'actions': [{'type': 'key', 'id': 'keyboard',
                                                 'actions': actions}]})


def type_in_terminal(driver, text):
    """Clicks into the terminal and types `text` there."""
    click(driver, '.terminal .xterm-screen')
    keys(driver, text)


def telnet_peers(prefix):
    """A temporary folder (readable by the dropped daemons) and the peers of
    a test class whose fake switch sits behind telnetd; SkipTest where they
    cannot run."""
    reason = skip_reason(ports=(23,))
    if reason:
        raise unittest.SkipTest(reason)
    tmp = tempfile.mkdtemp(prefix=prefix)
    os.chmod(tmp, 0o755)
    return tmp, Peers(loopback_address(ports=(23,)))


def start_telnet_app(cls, prefix, binary, *switch_args):
    """Sets up a test class whose application has one fake switch (started
    with `switch_args`) behind telnetd: cls.tmp, cls.peers and cls.d. What
    was started is stopped again when a later step fails."""
    cls.tmp, cls.peers = telnet_peers(prefix)
    try:
        cls.peers.telnet_switch(*switch_args)
        cls.d = start_app(binary, data_home=os.path.join(cls.tmp, 'data'))
    except BaseException:
        stop_telnet_app(cls)
        raise


def stop_telnet_app(cls):
    """Ends what a test class set up with telnet_peers and start_app."""
    if hasattr(cls, 'd'):
        cls.d.quit()
    cls.peers.close()
    shutil.rmtree(cls.tmp, ignore_errors=True)


PAINTED = ('const done = arguments[arguments.length - 1];'
           'requestAnimationFrame(() => requestAnimationFrame(() => done(null)));')


def painted(driver):
    """Waits two frames, so that what just changed is on the screen."""
    driver.async_script(PAINTED)


SCREEN_MARK = '''
let m = document.getElementById('e2e-screen-mark');
if (!m) {
  m = document.createElement('div');
  m.id = 'e2e-screen-mark';
  m.style.cssText = 'position:fixed;left:0;bottom:0;width:4px;height:4px;z-index:2147483647;pointer-events:none';
  document.body.append(m);
}
m.style.background = arguments[0];
'''
_screen_marks = [0]


def screen_now(driver, timeout=20):
    """The window's pixels (width, height, RGB rows) once the page has
    drawn all that was done to it before this call. Two frames of the page
    can be on the screen later than the page sees them drawn, so a small
    mark of a new colour in the window's bottom-left corner is drawn after
    them, and the screen is read until it shows that colour (the mark is
    removed then)."""
    _screen_marks[0] += 1
    n = _screen_marks[0] % 200 + 20
    colour = bytes((n, 255 - n, 99))
    driver.script(SCREEN_MARK, 'rgb(%d, %d, %d)' % tuple(colour))
    got = None

    def marked():
        nonlocal got
        got = xwd_to_rgb(xwd_window())
        _, height, rows = got
        return rows[height - 2][3:6] == colour
    if not wait_for(marked, timeout):
        raise AssertionError('the screen did not show the page\'s latest frame')
    driver.script('document.getElementById("e2e-screen-mark").remove()')
    return got


def shot(driver, folder, name):
    """The window once painted, as folder/name.png; nothing without a folder."""
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    painted(driver)
    return screenshot(os.path.join(folder, name + '.png'))


def screenshot(path, window_name='Tessavane'):
    """The application window (else the whole screen) from the X server, as
    PNG. WebDriver's own screenshot call never answers while the shell runs
    without hardware acceleration."""
    width, height, rgb = xwd_to_rgb(xwd_window(window_name))
    with open(path, 'wb') as f:
        f.write(png(width, height, rgb))
    return path


def xwd_window(window_name='Tessavane'):
    """The XWD dump of the application window, else of the whole screen."""
    raw = subprocess.run(['xwd', '-silent', '-name', window_name], capture_output=True).stdout
    if not raw:
        raw = subprocess.run(['xwd', '-silent', '-root'], capture_output=True, check=True).stdout
    return raw


def xwd_to_rgb(data):
    """Decodes a TrueColor XWD dump (32 bits per pixel, as Xvfb at depth 24
    gives) to RGB rows."""
    h = struct.unpack('>25I', data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, line = h[7], h[11], h[12]
    masks = h[14:17]
    if bpp != 32:
        raise ValueError('unsupported XWD dump: %d bits per pixel' % bpp)
    pixels = data[header_size + 12 * h[19]:]
    # Each channel's byte within a pixel, from its mask and the byte order.
    index = []
    for m in masks:
        b = ((m & -m).bit_length() - 1) // 8
        index.append(b if byte_order == 0 else 3 - b)
    rows = []
    for y in range(height):
        src = pixels[y * line:y * line + 4 * width]
        row = bytearray(3 * width)
        for c, i in enumerate(index):
            row[c::3] = src[i::4]
        rows.append(bytes(row))
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    raw = b''.join(b'\0' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))
