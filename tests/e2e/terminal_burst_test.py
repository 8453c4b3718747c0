#!/usr/bin/env python3
"""A burst of switch output larger than the shell's event queue, in the real
web view against the fake switch over telnet: every line reaches the page
whole and in order, the terminal shows the last of them, and the application
answers a command afterwards; a page reloaded while a delivery waits for it
gets the events after. Run with a display (tests/e2e/with_xvfb.sh):
  terminal_burst_test.py PATH-TO-TEST-BUILD-BINARY"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from webdriver import WebDriverError  # noqa: E402

BINARY = None

# About 10 MB of output, well over the queue's budget of a few MiB, and few
# enough lines for xterm to take in some seconds.
LINES = 300000
COMMAND = 'show burst'


def line(n):
    return '%06d output line of %s' % (n, COMMAND)


# A listener of the page's own beside the terminal's: it reads the output as
# lines and checks each numbered line is the next one, whole.
COUNT = '''
const done = arguments[arguments.length - 1];
const command = arguments[0];
const state = {next: 1, bytes: 0, fault: null};
window.__e2e_burst = state;
let rest = '';
const pattern = new RegExp('^(\\\\d{6}) output line of ' + command + '$');
window.__tessavane.listen('terminal-data', (e) => {
  rest += e.payload;
  const lines = rest.split('\\r\\n');
  rest = lines.pop();
  for (const l of lines) {
    const m = pattern.exec(l);
    if (m) {
      if (Number(m[1]) !== state.next && !state.fault)
        state.fault = 'line ' + state.next + ' expected, got: ' + l;
      state.next++;
      state.bytes += l.length + 2;
    } else if (state.next > 1 && /output line/.test(l) && !state.fault) {
      state.fault = 'a broken line after ' + (state.next - 1) + ': ' + l.slice(0, 80);
    }
  }
}).then(() => done(null));
'''

CALL = '''
const done = arguments[arguments.length - 1];
window.__tessavane.invoke(arguments[0], {}).then((v) => done({ok: v}), (e) => done({err: e}));
'''


class TerminalBurst(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.start_telnet_app(cls, 'tv-burst-', BINARY, '--dialect', 'cisco-cbs', '--hostname', 'lab-sw1',
                           '--pager-lines', '0', '--generate', '%s=%d' % (COMMAND, LINES))

    @classmethod
    def tearDownClass(cls):
        h.stop_telnet_app(cls)

    def test_1_a_burst_arrives_whole_and_in_order_and_the_app_answers_after(self):
        h.connect(self.d, 'telnet', self.peers.address, 'admin', 'secret')
        self.d.async_script(COUNT, COMMAND)
        h.type_in_terminal(self.d, COMMAND + '\r')

        def progress():
            return self.d.script('return window.__e2e_burst')
        state = h.wait_for(lambda: (lambda s: (s['next'] > LINES or s['fault']) and s)(progress()),
                           timeout=120, interval=0.5)
        state = state or progress()
        self.assertIsNone(state['fault'])
        self.assertEqual(state['next'] - 1, LINES, 'lines that reached the page')
        self.assertEqual(state['bytes'], sum(len(line(n)) + 2 for n in range(1, LINES + 1)))

        # The terminal has written it all: the last line and the prompt after.
        last = line(LINES)
        self.assertTrue(h.wait_for(lambda: last in h.terminal_text(self.d), 60),
                        h.terminal_text(self.d)[-500:])
        rows = h.terminal_text(self.d).split('\n')
        at = next(i for i, r in enumerate(rows) if last in r)
        self.assertEqual(rows[at - 1], line(LINES - 1))
        self.assertTrue(h.wait_for(lambda: any(r.startswith('lab-sw1#')
                                               for r in h.terminal_text(self.d).split('\n')[at:]),
                                   20))

        answer = self.d.async_script(CALL, 'read_ports')
        self.assertIn('ok', answer, answer)
        self.assertTrue(answer['ok'], answer)

    def test_2_a_page_reloaded_during_a_delivery_gets_the_next_events(self):
        # A listener that never lets go of more than the page may hold, then
        # a new page.
        self.d.async_script('''
            const done = arguments[arguments.length - 1];
            const b = window.__tessavane;
            b.listen('e2e-held', () => new Promise((r) => { window.__e2e_release = r; }))
              .then(() => b.call('event|emit', {event: 'e2e-held', payload: 'x'.repeat(5 << 20)}))
              .then(() => done(null));''')
        self.assertTrue(h.wait_for(lambda: self.d.script('return !!window.__e2e_release'), 20))
        # After the script has answered, so that the unload does not cut it off.
        self.d.script('setTimeout(() => location.reload(), 0)')

        def reloaded():
            try:
                return self.d.script('return !window.__e2e_release && document.readyState === "complete" '
                                     '&& !!document.querySelector(".app")')
            except WebDriverError as e:
                # A look that the unload cut off: the new page is still to come.
                if 'unload' in str(e) or 'no such frame' in str(e):
                    return False
                raise
        self.assertTrue(h.wait_for(reloaded, 30))
        self.d.async_script('''
            const done = arguments[arguments.length - 1];
            const b = window.__tessavane;
            b.listen('e2e-after', (e) => { window.__e2e_after = e.payload; })
              .then(() => b.call('event|emit', {event: 'e2e-after', payload: 2}))
              .then(() => done(null));''')
        self.assertTrue(h.wait_for(lambda: self.d.script('return window.__e2e_after') == 2, 30),
                        'no event reached the new page')


if __name__ == '__main__':
    BINARY = sys.argv.pop(1)
    h.main()
