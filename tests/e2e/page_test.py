#!/usr/bin/env python3
"""The page against the fake switch behind the real daemons: connect over
telnet and SSH, the status bar, the terminal both ways, a dropped session,
Disconnect, and help. Run with a display (tests/e2e/with_xvfb.sh):
page_test.py APP ARTIFACT-DIR"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (SSH_PASSWORD, Peers, click, connect, keys, message_text, painted, press,  # noqa: E402
                     screenshot, start_app, status_text, terminal_text, type_in_terminal, wait_for)

APP = None
ARTIFACTS = None
REASON = harness.skip_reason()


@unittest.skipIf(REASON, REASON)
class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peers = Peers()
        try:
            common = ['--dialect', 'cisco-cbs', '--hostname', 'lab-sw1',
                      '--generate', 'show numbers=40', '--drop-on', 'reload']
            cls.telnet = cls.peers.telnet_switch(*common)
            cls.ssh = cls.peers.ssh_switch(*common)
            cls.data = tempfile.mkdtemp(dir=cls.peers.dir)
            cls.d = start_app(APP, data_home=cls.data)
        except BaseException:
            cls.peers.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()
        cls.peers.close()

    def tearDown(self):
        if 'Connected:' in status_text(self.d):
            press(self.d, 'Disconnect')
            wait_for(lambda: 'Not connected' in status_text(self.d), 10)

    def see_in_terminal(self, text, timeout=20):
        self.assertTrue(wait_for(lambda: text in terminal_text(self.d), timeout),
                        'not in the terminal: %r\n%s' % (text, terminal_text(self.d)))

    def test_telnet_session_both_ways_then_disconnect(self):
        status = connect(self.d, 'telnet', self.peers.address, 'admin', 'secret')
        self.assertIn('Connected: lab-sw1#', status)
        self.see_in_terminal('lab-sw1#')
        type_in_terminal(self.d, 'show numbers\r')
        self.see_in_terminal('000040 output line of show numbers')

        line = ''.join('abcdefghijklmnopqrstuvwxyz0123456789'[(i * 7) % 36] for i in range(200))
        before = len(self.telnet.received())
        type_in_terminal(self.d, line)
        self.assertTrue(wait_for(lambda: len(self.telnet.received()) - before >= 200, 20))
        self.assertEqual(self.telnet.received()[before:].decode(), line)
        type_in_terminal(self.d, '\r')
        self.see_in_terminal('% Unrecognized command')

        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            screenshot(os.path.join(ARTIFACTS, 'connected.png'))

        # The session's own end after Disconnect shows nothing: looked at once
        # the page has had that event and painted what it made of it.
        self.d.async_script('''
            const done = arguments[arguments.length - 1];
            window.__e2e_closed = false;
            window.__tessavane.listen('session-closed', () => { window.__e2e_closed = true; })
              .then(() => done(null));''')
        press(self.d, 'Disconnect')
        self.assertTrue(wait_for(lambda: status_text(self.d).startswith('Not connected'), 10))
        self.assertTrue(wait_for(lambda: self.d.script('return window.__e2e_closed'), 20),
                        'the session-closed event never came')
        painted(self.d)
        self.assertIsNone(message_text(self.d))

    def test_ssh_session_dropped_by_the_switch(self):
        status = connect(self.d, 'ssh', self.peers.address, self.peers.ssh_user(), SSH_PASSWORD)
        self.assertIn('Connected: lab-sw1#', status)
        type_in_terminal(self.d, 'show numbers\r')
        self.see_in_terminal('000040 output line of show numbers')
        type_in_terminal(self.d, 'reload\r')
        self.assertTrue(wait_for(lambda: message_text(self.d) == 'The switch closed the connection.',
                                 20), message_text(self.d))
        self.assertTrue(status_text(self.d).startswith('Not connected'))
        click(self.d, '.message button[aria-label="Dismiss"]')
        self.assertIsNone(message_text(self.d))

    def test_help_opens_and_closes_with_escape(self):
        press(self.d, '? Help')
        self.assertTrue(wait_for(lambda: self.d.script(
            'return !!document.querySelector("[role=dialog]")'), 5))
        self.assertTrue(wait_for(lambda: 'Tessavane 0.1.0' in self.d.script(
            'return document.querySelector(".dialog-foot").textContent'), 5))
        keys(self.d, '\x1b')
        self.assertTrue(wait_for(lambda: not self.d.script(
            'return !!document.querySelector("[role=dialog]")'), 5))


if __name__ == '__main__':
    ARTIFACTS = sys.argv.pop(2) if len(sys.argv) > 2 else None
    APP = sys.argv.pop(1)
    harness.main()
