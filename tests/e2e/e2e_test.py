#!/usr/bin/env python3
"""The real application in the real web view, driven through WebKitWebDriver.
Run with a display (tests/e2e/with_xvfb.sh): e2e_test.py PATH-TO-TEST-BUILD-BINARY"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, WebDriverError, click  # noqa: E402

BINARY = None

# Calls the page bridge and hands back {ok: value} or {err: text}.
CALL = '''
const done = arguments[arguments.length - 1];
const [kind, name, args] = arguments;
window.__tessavane[kind](name, args).then((v) => done({ok: v === undefined ? null : v}),
                                          (e) => done({err: e}));
'''


class App(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='tv-e2e-')
        cls.dialog_script = os.path.join(cls.tmp, 'dialogs')
        cls.dialog_log = os.path.join(cls.tmp, 'dialogs.log')
        cls.opener_log = os.path.join(cls.tmp, 'opened')
        with open(cls.dialog_script, 'w') as f:
            f.write('yes\nno\nsave %s/out.txt\ncancel\n' % cls.tmp)
        cls.d = Driver(BINARY, ['--automation', '--dialog-script', cls.dialog_script,
                                '--dialog-log', cls.dialog_log, '--opener-log', cls.opener_log])
        deadline = time.monotonic() + 30
        while cls.d.script('return document.readyState') != 'complete':
            if time.monotonic() > deadline:
                raise AssertionError('the page did not load')
            time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def invoke(self, name, args=None):
        return self.d.async_script(CALL, 'invoke', name, {} if args is None else args)

    def call(self, op, args=None):
        return self.d.async_script(CALL, 'call', op, {} if args is None else args)

    def test_page_loads_from_the_asset_table(self):
        self.assertEqual(self.d.cmd('GET', '/url'), 'app://localhost/index.html')
        self.assertEqual(self.d.script('return document.title'), 'Tessavane')
        # The module ran (React rendered into root) and the stylesheet applied.
        self.assertTrue(self.d.script('return !!document.querySelector("#root > .app")'))
        self.assertEqual(self.d.script('return getComputedStyle(document.body).margin'), '0px')
        # The terminal emulator is a chunk of its own from the same table,
        # loaded after the first render.
        greeting = 'Tessavane terminal. Connect to a switch to start typing commands.'
        rows = 'const r = document.querySelector(".terminal .xterm-rows"); return r ? r.textContent : ""'
        deadline = time.monotonic() + 20
        while greeting not in self.d.script(rows).replace('\u00a0', ' ') and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(greeting, self.d.script(rows).replace('\u00a0', ' '))
        status = self.d.async_script('''
            const done = arguments[arguments.length - 1];
            fetch('/no/such/file').then((r) => done(r.status), (e) => done(String(e)));''')
        self.assertEqual(status, 404)

    def test_invoke_round_trips_a_real_command(self):
        path = os.path.join(self.tmp, 'in.txt')
        with open(path, 'wb') as f:
            f.write('caf\u00e9 "q" </script>\r\n'.encode())
        self.assertEqual(self.invoke('read_text_file', {'path': path}),
                         {'ok': 'caf\u00e9 "q" </script>\r\n'})
        self.assertEqual(self.invoke('read_text_file', {'path': '/nonexistent'}),
                         {'err': 'Could not read /nonexistent: No such file or directory (os error 2)'})
        self.assertEqual(self.invoke('read_text_file', {}),
                         {'err': 'command read_text_file missing required key path'})

    def test_invoke_renders_a_configuration(self):
        config = {'schema': 'network-tool/config@1', 'device': {'hostname': 'sw1'}}
        self.assertEqual(self.invoke('render_config',
                                     {'config': config, 'dialect': 'cisco-cbs', 'save': False}),
                         {'ok': {'lines': ['hostname sw1'], 'warnings': [],
                                 'script': 'configure terminal\nhostname sw1\nend\n'}})
        self.assertEqual(self.invoke('render_config', {'config': config, 'dialect': 'cisco-cbs'}),
                         {'err': 'command render_config missing required key save'})

    def test_session_commands_find_the_application_state(self):
        self.assertEqual(self.invoke('read_ports'), {'err': 'Not connected to a switch.'})
        self.assertEqual(self.invoke('disconnect'), {'ok': None})

    def test_unknown_command_is_not_found(self):
        self.assertEqual(self.invoke('Read_text_file'), {'err': 'Command Read_text_file not found'})

    def test_shell_operations_follow_the_permission_set(self):
        self.assertEqual(self.call('app|version'), {'ok': '0.1.0'})
        self.assertEqual(self.call('opener|open_url', {'url': 'file:///etc/passwd'}),
                         {'err': 'Opening file:///etc/passwd is not allowed in window "main".'})
        self.assertEqual(self.call('opener|open_url', {'url': 'https://example.com/'}), {'ok': None})
        with open(self.opener_log) as f:
            self.assertEqual(f.read(), 'https://example.com/\n')
        self.assertEqual(self.call('dialog|message', {'message': 'Hi'}),
                         {'err': 'dialog|message is not allowed in window "main".'})
        self.assertEqual(self.call('updater|check'),
                         {'err': 'updater|check is not allowed in window "main".'})

    def test_dialogs_answer_through_the_provider(self):
        self.assertEqual(self.call('dialog|ask', {'message': 'Send to switch?'}), {'ok': True})
        self.assertEqual(self.call('dialog|ask', {'message': 'Reset?'}), {'ok': False})
        self.assertEqual(self.call('dialog|save', {'defaultPath': 'sw1.txt', 'filters': [
            {'name': 'Text', 'extensions': ['txt']}]}), {'ok': self.tmp + '/out.txt'})
        self.assertEqual(self.call('dialog|open', {}), {'ok': None})
        with open(self.dialog_log) as f:
            self.assertEqual(f.readline(), 'ask {"message":"Send to switch?"}\n')

    def test_events_reach_listeners_in_order(self):
        got = self.d.async_script('''
            const done = arguments[arguments.length - 1];
            const seen = [];
            const b = window.__tessavane;
            // A listener still busy with its text (the terminal writing it)
            // holds back no event emitted before the page was answered.
            const busy = [];
            b.listen('terminal-data', (e) => {
              seen.push(e.payload);
              return new Promise((taken) => busy.push(taken));
            }).then(async (stop) => {
              // The second close comes after "late", so "late" has had its chance.
              await b.listen('session-closed', () => {
                seen.push('closed');
                if (seen.filter((e) => e === 'closed').length === 2) {
                  busy.forEach((taken) => taken());
                  done(seen);
                }
              });
              for (const p of ['a', 'b\\u0000"</script>', 'c'])
                await b.call('event|emit', {event: 'terminal-data', payload: p});
              await b.call('event|emit', {event: 'session-closed', payload: null});
              await stop();
              await b.call('event|emit', {event: 'terminal-data', payload: 'late'});
              await b.call('event|emit', {event: 'session-closed', payload: null});
            });''')
        self.assertEqual(got, ['a', 'b\u0000"</script>', 'c', 'closed', 'closed'])

    def test_messages_without_the_key_are_dropped(self):
        path = os.path.join(self.tmp, 'secret.txt')
        with open(path, 'w') as f:
            f.write('secret')
        got = self.d.async_script('''
            const done = arguments[arguments.length - 1];
            const msg = JSON.stringify({kind: 'invoke', name: 'read_text_file',
                                        args: {path: arguments[0]}});
            window.webkit.messageHandlers.tessavane.postMessage(msg).then(
                (v) => done({ok: v === undefined ? null : v}), (e) => done({err: String(e)}));''',
                                  path)
        self.assertNotIn('secret', str(got))

    def test_navigation_and_new_windows_stay_home(self):
        # A new window is refused before window.open returns, also when a
        # click asks for it (WebKit itself blocks a script's own popup).
        self.assertIsNone(self.d.script('return window.open("https://example.com/")'))
        self.d.script('''
            const b = document.createElement("button");
            b.id = "tv-test-popup";
            b.textContent = "open";
            b.style.cssText = "position: fixed; top: 0; left: 0; z-index: 100000";
            b.onclick = () => { window.__opened = window.open("app://localhost/index.html") === null; };
            document.body.appendChild(b);''')
        click(self.d, '#tv-test-popup')
        self.assertIs(self.d.script('return window.__opened'), True)
        self.d.script('document.getElementById("tv-test-popup").remove()')
        self.assertEqual(len(self.d.cmd('GET', '/window/handles')), 1)
        # The navigation starts in a task of its own; a bridge call made in the
        # task after it reaches the shell after the navigation's decision, so
        # by its answer a navigation let through would be under way.
        got = self.d.async_script('''
            const done = arguments[arguments.length - 1];
            location.href = "https://example.com/";
            setTimeout(() => window.__tessavane.invoke('read_ports', {}).then(done, done), 0);''')
        self.assertEqual(got, 'Not connected to a switch.')
        self.assertEqual(self.d.cmd('GET', '/url'), 'app://localhost/index.html')

    def test_window_size_and_minimum(self):
        rect = self.d.cmd('GET', '/window/rect')
        self.assertEqual((rect['width'], rect['height']), (1280, 800))
        try:
            self.d.cmd('POST', '/window/rect', {'width': 500, 'height': 300})
        except WebDriverError:
            pass
        deadline = time.monotonic() + 5
        while True:
            rect = self.d.cmd('GET', '/window/rect')
            if rect['width'] != 1280 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual((rect['width'], rect['height']), (960, 600))
        self.d.cmd('POST', '/window/rect', {'width': 1280, 'height': 800})


if __name__ == '__main__':
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
