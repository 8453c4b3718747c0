#!/usr/bin/env python3
"""The page as a user finds it, in the real web view against the fake switch
over telnet: port order under the C locale, the saved script after an edit
committed by the very click, removed rows, a renamed profile keeping the
focus, a text selection dragged out of the help; an update whose check
answers late, while the question before a send is open; and the hold of an
install that finds nothing newer, or runs while Help finds the release.
Run with a display (tests/e2e/with_xvfb.sh):
  page_behaviour_test.py PATH-TO-TEST-BUILD-BINARY [ARTIFACT-FOLDER]"""

import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'updater'))
import harness as h  # noqa: E402
from release_fixture import Release, marked_copy  # noqa: E402
from webdriver import ELEMENT  # noqa: E402

BINARY = None
ARTIFACTS = None

# Ports as the switch writes them, in mixed case, in pull order.
MAC_TABLE = '''    Vlan          Mac Address         Port       Type
------------ --------------------- ---------- ----------
    20    02:00:00:00:00:01    gi1/0/1    dynamic
     1    02:00:00:00:00:02    Po1        dynamic
    10    02:00:00:00:00:03    Gi1/0/1    dynamic
     1    02:00:00:00:00:04    gi1/0/10   dynamic
     1    02:00:00:00:00:05    Gi1/0/2    dynamic
'''


def c_locale_env(**changes):
    """Our environment with the process locale C.UTF-8 alone, as Debian
    often has it."""
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith('LC_') or k in ('LANG', 'LANGUAGE'))}
    env['LANG'] = 'C.UTF-8'
    env.update(changes)
    return env


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.peers = h.telnet_peers('tv-behaviour-')
        mac = os.path.join(cls.tmp, 'mac.txt')
        with open(mac, 'w') as f:
            f.write(MAC_TABLE)
        cls.peers.telnet_switch('--dialect', 'cisco-cbs', '--pager-lines', '0',
                                '--output', 'show mac address-table=' + mac)
        cls.commands = os.path.join(cls.tmp, 'commands.txt')
        script = os.path.join(cls.tmp, 'dialogs')
        with open(script, 'w') as f:
            f.write('save %s\n' % cls.commands)
        cls.d = h.start_app(BINARY, ['--dialog-script', script], data_home=os.path.join(cls.tmp, 'data'),
                            env=c_locale_env())
        h.connect(cls.d, 'telnet', cls.peers.address, 'admin', 'secret')

    @classmethod
    def tearDownClass(cls):
        h.stop_telnet_app(cls)

    def wait(self, check, what, timeout=30):
        value = h.wait_for(check, timeout)
        if not value:
            self.fail('timed out waiting for %s; the page shows:\n%s'
                      % (what, self.d.script('return document.body.innerText')))
        return value

    def type_into(self, css, text):
        h.clear(self.d, css)
        h.send_keys(self.d, css, text)

    def preview(self):
        return h.text_of(self.d, '.write-preview pre.output') or ''

    def test_1_ports_sort_without_regard_to_case_under_the_c_locale(self):
        d = self.d
        # The web view did get the C locale: its default collator tells
        # Gi1 from gi1 there.
        default = d.script('return new Intl.Collator(undefined, {numeric: true, sensitivity: "base"})'
                           '.compare("Gi1", "gi1")')
        self.assertNotEqual(default, 0, d.script('return Intl.Collator().resolvedOptions().locale'))
        h.press(d, 'MAC table')
        h.press(d, 'Pull MAC table')
        self.wait(lambda: h.text_of(d, '.read .count') == '5 of 5 entries', 'the MAC table')
        ports = d.script('return [...document.querySelectorAll(".read table tbody tr[data-row]")]'
                         '.map((r) => r.cells[0].textContent)')
        self.assertEqual(ports, ['Gi1/0/1', 'gi1/0/1', 'Gi1/0/2', 'gi1/0/10', 'Po1'])
        h.shot(d, ARTIFACTS, 'mac-table-c-locale')

    def test_2_save_commands_holds_the_edit_its_click_commits(self):
        d = self.d
        h.press(d, 'Write')
        h.press(d, '+ Add profile')
        mode = '.write-form select[aria-label="Mode"]'
        h.send_keys(d, mode, 'Trunk')
        self.wait(lambda: d.script('return document.querySelector(arguments[0]).value', mode)
                  == 'trunk', 'the trunk mode')
        h.press(d, '+ Add port row')
        self.type_into('.write-form input[aria-label="Ports"]', '1')
        tagged = '.write-form input[aria-label="Tagged VLANs"]'
        self.type_into(tagged, '10-11,20')
        h.keys(d, '\t')
        self.wait(lambda: 'allowed vlan add 10-11,20\n' in self.preview(), 'the first preview')
        # The field is committed on blur, which the click on Save commands… causes.
        h.send_keys(d, tagged, ',30')
        h.press(d, 'Save commands…')
        self.wait(lambda: os.path.exists(self.commands), 'the saved script')
        with open(self.commands) as f:
            saved = f.read()
        self.assertIn('interface gi1/0/1\n', saved)
        self.assertIn('allowed vlan add 10-11,20,30\n', saved)
        self.wait(lambda: 'allowed vlan add 10-11,20,30\n' in self.preview(), 'the preview')
        self.assertEqual(saved, self.preview())

    def test_3_a_renamed_profile_keeps_the_focus(self):
        d = self.d
        name = '.write-form tbody tr input[aria-label="Name"]'
        self.type_into(name, 'Stage Left')
        h.keys(d, '\t')
        self.wait(lambda: d.script('return document.querySelector(arguments[0]).value', name)
                  == 'Stage-Left', 'the rename')
        focus = d.script('const e = document.activeElement;'
                         'return [e.tagName, e.getAttribute("aria-label"), e.closest("tr") === '
                         'document.querySelector(arguments[0]).closest("tr")];', name)
        self.assertEqual(focus, ['SELECT', 'Mode', True])

    def test_4_removed_rows_strike_their_fields(self):
        d = self.d
        h.press(d, '+ Add VLAN')
        self.type_into('.vlan-table tbody tr input[aria-label="Name"]', 'Old stage')
        h.click(d, '.vlan-table tbody tr input[aria-label="Remove"]')
        self.wait(lambda: d.script('return !!document.querySelector(".vlan-table tr.removed")'),
                  'the removed row')
        lines = d.script('return [...document.querySelectorAll('
                         '".vlan-table tr.removed input:not([type=checkbox])")]'
                         '.map((i) => getComputedStyle(i).textDecorationLine)')
        self.assertEqual(lines, ['line-through'] * 3)
        h.shot(d, ARTIFACTS, 'removed-vlan-row')

    def test_5_a_selection_dragged_out_of_the_help_keeps_it_open(self):
        d = self.d
        h.press(d, '? Help')
        paragraph = h.find(d, '.dialog-body p')
        drag = [{'type': 'pointerMove', 'origin': {ELEMENT: paragraph}, 'x': 0, 'y': 0},
                {'type': 'pointerDown', 'button': 0},
                {'type': 'pointerMove', 'origin': 'viewport', 'x': 5, 'y': 5, 'duration': 100},
                {'type': 'pointerUp', 'button': 0}]
        d.script('window.e2eClicks = 0; addEventListener("click", () => window.e2eClicks++);')
        pointer(d, drag)
        # The drag ends with a click on the overlay; the page has handled it
        # once it has reached the window.
        self.wait(lambda: d.script('return window.e2eClicks') == 1, 'the click that ends the drag')
        self.assertTrue(d.script('return !!document.querySelector(".overlay .dialog")'))
        self.assertNotEqual(d.script('return String(getSelection())'), '')
        pointer(d, [{'type': 'pointerMove', 'origin': 'viewport', 'x': 5, 'y': 5},
                    {'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}])
        self.wait(lambda: not d.script('return !!document.querySelector(".overlay")'),
                  'the help to close')


def pointer(d, actions):
    d.cmd('POST', '/actions', {'actions': [{'type': 'pointer', 'id': 'mouse',
                                             'parameters': {'pointerType': 'mouse'},
                                             'actions': actions}]})
    d.cmd('DELETE', '/actions')


class HeldUpdate:
    """The update endpoint on 127.0.0.1 over HTTPS with the release's
    certificate. Manifest requests are counted from 1; from number
    `hold_from` on (None: none) they are answered only once `release()` is
    called, and `version(n)` is the version the n-th names (the release's by
    default). Package requests are counted too and answered only once
    `deliver()` is called (at once unless `hold_package`); the first is noted
    together with what `snapshot()` gives at that moment."""

    def __init__(self, release, snapshot=lambda: None, hold_from=1, version=None,
                 hold_package=False):
        self.answer = threading.Event()
        self.package = threading.Event()
        if not hold_package:
            self.package.set()
        self.asked = threading.Event()
        self.lock = threading.Lock()
        self.manifests = 0
        self.packages = 0
        self.downloaded = None
        server_self = self
        with open(os.path.join(release.files, 'latest.json')) as f:
            manifest = json.load(f)

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == '/latest.json':
                    with server_self.lock:
                        server_self.manifests += 1
                        n = server_self.manifests
                    server_self.asked.set()
                    if hold_from is not None and n >= hold_from:
                        server_self.answer.wait(240)
                    answer = dict(server_self.manifest)
                    if version:
                        answer['version'] = version(n)
                    body = json.dumps(answer).encode()
                elif self.path == '/plain.pkg':
                    with server_self.lock:
                        server_self.packages += 1
                        if server_self.downloaded is None:
                            server_self.downloaded = snapshot()
                    server_self.package.wait(240)
                    with open(os.path.join(release.files, 'plain.pkg'), 'rb') as f:
                        body = f.read()
                else:
                    self.send_response(404)
                    self.send_header('Content-Length', '0')
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(release.ca_file, release.path('tls.key'))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = 'https://127.0.0.1:%d' % self.server.server_address[1]
        manifest['platforms']['linux-x86_64']['url'] = self.url + '/plain.pkg'
        self.manifest = manifest
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def release(self):
        self.answer.set()

    def deliver(self):
        self.package.set()

    def counts(self):
        """The manifest and package requests so far."""
        with self.lock:
            return self.manifests, self.packages

    def close(self):
        self.answer.set()
        self.package.set()
        self.server.shutdown()
        self.server.server_close()


def visible_windows():
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Tessavane$'],
                         capture_output=True, text=True).stdout
    return set(out.split())


class UpdateCase(unittest.TestCase):
    """A copy of the build that updates from its own endpoint, next to the
    fake switch behind telnetd."""

    def setUp(self):
        self.tmp, peers = h.telnet_peers('tv-held-update-')
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(peers.close)
        self.switch = peers.telnet_switch('--dialect', 'cisco-cbs', '--pager-lines', '0')
        self.address = peers.address
        self.release = Release([''])
        self.addCleanup(self.release.close)
        self.app = os.path.join(self.tmp, 'tessavane')
        marked_copy(BINARY, self.app, '')

    def serve(self, **options):
        self.endpoint = HeldUpdate(self.release, **options)
        self.addCleanup(self.endpoint.close)

    def start(self):
        env = c_locale_env(**{k: v for k, v in self.release.env(
            TV_TEST_UPDATE_ENDPOINT=self.endpoint.url + '/latest.json', TMPDIR=self.tmp).items()
            if k.startswith('TV_TEST_UPDATE_') or k == 'TMPDIR'})
        d = h.start_app(self.app, data_home=os.path.join(self.tmp, 'data'), env=env)
        self.addCleanup(d.quit)
        return d

    def wait(self, d, check, what, timeout=60):
        if not h.wait_for(check, timeout):
            self.fail('timed out waiting for %s; the page shows:\n%s'
                      % (what, d.script('return document.body.innerText')))

    def banner(self, d):
        return h.text_of(d, '.banner')

    def usable(self, d, label):
        return d.script('const b = document.querySelector(arguments[0]); return !!b && !b.disabled;',
                        h.button(d, label))


class UpdateDuringSend(UpdateCase):
    """The update check answers while the native question before a send is
    open; the install waits until the send has ended."""

    def setUp(self):
        if not shutil.which('xdotool'):
            raise unittest.SkipTest('xdotool is not installed')
        super().setUp()
        self.serve(snapshot=self.switch.received)

    def test_the_install_waits_for_the_send_that_asks(self):
        d = self.start()
        self.assertTrue(self.endpoint.asked.wait(60), 'the page did not check for updates')
        h.connect(d, 'telnet', self.address, 'admin', 'secret')
        h.press(d, 'Write')
        h.press(d, '+ Add VLAN')
        send = h.button(d, 'Send to switch')
        self.assertTrue(h.wait_for(lambda: d.script(
            'return !document.querySelector(arguments[0]).disabled', send), 30))
        before = visible_windows()
        h.click(d, send)
        question = h.wait_for(lambda: visible_windows() - before, 30)
        self.assertTrue(question, 'the question before the send did not open')

        # The late answer: an update. The banner says so; that nothing was
        # downloaded while the question was open shows in what the switch
        # had received by the download.
        self.endpoint.release()
        self.assertTrue(h.wait_for(lambda: 'Installing Tessavane 0.2.0' in (
            d.script('return document.body.innerText') or ''), 60))
        h.shot(d, ARTIFACTS, 'update-while-asking')

        sent_before = len(self.switch.received())
        window = sorted(question)[0]
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=30)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'alt+y'], check=True, timeout=30)
        # The send runs to its end first; then the install downloads and
        # restarts the application.
        self.assertTrue(h.wait_for(lambda: self.release.ran('') is not None, 120),
                        'the update did not restart the application')
        received = self.endpoint.downloaded[sent_before:].decode(errors='replace')
        self.assertIn('configure terminal', received)
        self.assertIn('copy running-config startup-config', received)


class UpdateThatEnds(UpdateCase):
    """What the page holds while an install runs, and when it lets go."""

    def test_an_install_with_nothing_newer_by_now_gives_the_page_back(self):
        # The start-up check finds the release; when the install asks, the
        # endpoint names this version again.
        self.serve(hold_from=2, version=lambda n: '0.2.0' if n == 1 else '0.1.0')
        d = self.start()
        self.wait(d, lambda: self.endpoint.counts()[0] == 2, 'the install to ask for the release')
        self.assertIn('Installing Tessavane 0.2.0', self.banner(d))
        self.assertFalse(self.usable(d, 'Connect'))
        self.endpoint.release()
        self.wait(d, lambda: self.banner(d) is None and self.usable(d, 'Connect'),
                  'the banner to go and Connect to be usable')
        h.connect(d, 'telnet', self.address, 'admin', 'secret')
        h.type_in_terminal(d, 'show clock\r')
        self.wait(d, lambda: b'show clock' in self.switch.received(), 'the typed command at the switch')
        self.assertEqual(self.endpoint.counts(), (2, 0))

    def test_a_check_from_help_starts_no_second_install(self):
        # The install waits on its package; from the fourth question for
        # the release on, the endpoint names this version again.
        self.serve(hold_from=None, version=lambda n: '0.2.0' if n <= 3 else '0.1.0', hold_package=True)
        d = self.start()
        self.wait(d, lambda: self.endpoint.counts() == (2, 1), 'the install to fetch its package')
        h.press(d, '? Help')
        h.press(d, 'Check for updates')
        self.wait(d, lambda: not d.script('return !!document.querySelector(".overlay")'),
                  'the check to find the release and close the help')
        # A second install would have been started before the next check,
        # which finds nothing newer: Help says what the banner says.
        h.press(d, '? Help')
        h.press(d, 'Check for updates')
        installing = "Installing Tessavane 0.2.0. The app restarts by itself when it's done."
        self.wait(d, lambda: h.text_of(d, '.update-status') == installing, 'the second check')
        h.shot(d, ARTIFACTS, 'help-while-installing')
        self.assertEqual(self.endpoint.counts(), (4, 1))
        self.assertIn('Installing Tessavane 0.2.0', self.banner(d))
        self.assertFalse(self.usable(d, 'Connect'))
        self.endpoint.deliver()
        self.assertTrue(h.wait_for(lambda: self.release.ran('') is not None, 120),
                        'the update did not restart the application')
        self.assertEqual(self.endpoint.counts(), (4, 1))


if __name__ == '__main__':
    ARTIFACTS = sys.argv.pop(2) if len(sys.argv) > 2 else None
    BINARY = sys.argv.pop(1)
    h.main()
