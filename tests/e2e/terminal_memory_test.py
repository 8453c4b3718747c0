#!/usr/bin/env python3
"""Terminal output does not stay in the application's memory: in the real web
view against the fake switch over telnet, a command typed into the terminal
floods it with over a hundred MiB, and the application process (not the web
process) is left about as large as before. Each delivery the page was given
and kept would grow it by about the amount delivered.
Run with a display (tests/e2e/with_xvfb.sh):
  terminal_memory_test.py PATH-TO-TEST-BUILD-BINARY"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from app_memory import app_pid, status_kib  # noqa: E402

BINARY = None

COMMAND = 'show flood'
FLOOD_MIB = 128  # in lines of 64 bytes; some seconds for xterm
# Half of what is delivered: kept deliveries pass it by far, a sound
# application stays well under it.
BOUND_MIB = FLOOD_MIB / 2

# A listener of the page's own beside the terminal's, counting what arrives.
COUNT = '''
const done = arguments[arguments.length - 1];
window.__e2e_bytes = 0;
window.__tessavane.listen('terminal-data', (e) => { window.__e2e_bytes += e.payload.length; })
  .then(() => done(null));
'''


class TerminalMemory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.start_telnet_app(cls, 'tv-memory-', BINARY, '--dialect', 'cisco-cbs', '--hostname', 'lab-sw1',
                           '--pager-lines', '0', '--flood', '%s=%d' % (COMMAND, FLOOD_MIB))

    @classmethod
    def tearDownClass(cls):
        h.stop_telnet_app(cls)

    def test_a_flood_of_terminal_output_leaves_the_application_as_large_as_before(self):
        pid = app_pid(self.d, BINARY)
        self.assertIsNotNone(pid, 'the application process was not found')
        h.connect(self.d, 'telnet', self.peers.address, 'admin', 'secret')
        self.d.async_script(COUNT)
        before = status_kib(pid, 'VmRSS')
        h.type_in_terminal(self.d, COMMAND + '\r')

        flood = FLOOD_MIB << 20
        arrived = h.wait_for(lambda: self.d.script('return window.__e2e_bytes') >= flood,
                             timeout=150, interval=0.5)
        self.assertTrue(arrived, '%d of %d bytes reached the page'
                        % (self.d.script('return window.__e2e_bytes'), flood))
        # The terminal has written it all and the switch's prompt after it.
        self.assertTrue(h.wait_for(lambda: h.terminal_text(self.d).rstrip().endswith('lab-sw1#'),
                                   30), h.terminal_text(self.d)[-300:])

        grown = (status_kib(pid, 'VmRSS') - before) / 1024
        self.assertLess(grown, BOUND_MIB,
                        'the application grew by %.0f MiB over %d MiB of terminal output'
                        % (grown, FLOOD_MIB))


if __name__ == '__main__':
    BINARY = sys.argv.pop(1)
    h.main()
