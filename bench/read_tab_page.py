#!/usr/bin/env python3
"""A 50,000-row MAC table in the real web view: from the pull's answer to the
table drawn, and from a keystroke in the filter to the next frame drawn.
Prints one `name value` line per figure (milliseconds). Run with a display
(tests/e2e/with_xvfb.sh) and root (telnetd on port 23 of a loopback address):
read_tab_page.py APP"""

import os
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
import harness as h  # noqa: E402

ROWS = 50000
PULLS = 5

# The page marks the moment a pull's answer is in; the commit that stores the
# rows also ends the busy text.
WATCH = '''
performance.clearMarks('read-answer');
window.__commit = null;
let busySeen = false;
const seen = new MutationObserver(() => {
  const busy = document.querySelector('.statusbar .busy');
  busySeen = busySeen || !!busy;
  if (busySeen && !busy && document.querySelector('.read tr[data-row]')) {
    window.__commit = performance.now();
    seen.disconnect();
  }
});
seen.observe(document.body, {subtree: true, childList: true, characterData: true});
'''

# From the answer to the first frame drawn after the commit.
RESULT = '''
const done = arguments[arguments.length - 1];
const wait = () => {
  if (window.__commit === null) return setTimeout(wait, 20);
  requestAnimationFrame(() => setTimeout(() => {
    const [mark] = performance.getEntriesByName('read-answer');
    done(mark ? performance.now() - mark.startTime : -1);
  }, 0));
};
wait();
'''

# Resolves once ten frames in a row came on time (or after 20 s).
IDLE = '''
const done = arguments[arguments.length - 1];
const until = performance.now() + 20000;
let last = performance.now(), calm = 0;
const tick = (t) => {
  calm = t - last < 25 ? calm + 1 : 0;
  last = t;
  if (calm >= 10 || t > until) done(null); else requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
'''

KEY_WATCH = '''
window.__keys = [];
const input = arguments[0];
input.addEventListener('keydown', () => {
  const t0 = performance.now();
  requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - t0), 0));
}, true);
'''


def mac_table(path):
    with open(path, 'w') as f:
        f.write('    Vlan          Mac Address         Port       Type\n')
        f.write('------------ --------------------- ---------- ----------\n')
        for i in range(ROWS):
            unit, port = 1 + i % 8, 1 + (i // 8) % 48
            mac = '02:%02x:%02x:%02x:%02x:%02x' % (i >> 24 & 255, i >> 16 & 255, i >> 8 & 255, i & 255, unit)
            f.write('    %d        %s      gi%d/0/%d      dynamic\n' % (1 + i % 20, mac, unit, port))


def main(app):
    reason = h.skip_reason(ports=(23,))
    if reason:
        raise SystemExit(reason)
    tmp = tempfile.mkdtemp(prefix='tv-bench-')
    table = os.path.join(tmp, 'macs.txt')
    mac_table(table)
    with h.Peers(h.loopback_address(ports=(23,))) as peers:
        peers.telnet_switch('--dialect', 'cisco-cbs', '--output', 'show mac address-table=' + table)
        d = h.start_app(app, data_home=os.path.join(tmp, 'data'))
        try:
            h.connect(d, 'telnet', peers.address, 'admin', 'secret')
            h.press(d, 'MAC table')
            pulls = []
            for _ in range(PULLS):
                d.script(WATCH)
                h.press(d, 'Pull MAC table')
                pulls.append(d.async_script(RESULT))
                if pulls[-1] < 0:
                    raise SystemExit('the page set no mark for the answer')
            count = h.text_of(d, '.read .count')
            if count != '%d of %d entries' % (ROWS, ROWS):
                raise SystemExit('the table holds %s' % count)

            box = 'input[placeholder="Filter by port, MAC, IP or VLAN"]'
            d.script(KEY_WATCH, d.cmd('POST', '/element', {'using': 'css selector', 'value': box}))
            # The terminal digests the table's 50,000 lines first; keys are
            # timed on a page that is otherwise idle, one at a time.
            d.async_script(IDLE)
            typed = 'gi3/0/1'
            strokes = (list(typed) + ['\ue003'] * len(typed)) * 2
            for n, key in enumerate(strokes, 1):
                h.send_keys(d, box, key)
                h.wait_for(lambda: len(d.script('return window.__keys')) >= n, 20)
            keys = d.script('return window.__keys')
            if len(keys) != len(strokes):
                raise SystemExit('%d of %d keystrokes were timed' % (len(keys), len(strokes)))
        finally:
            d.quit()
            shutil.rmtree(tmp, ignore_errors=True)
    print('pull_to_drawn_ms %.1f' % statistics.median(pulls))
    print('pull_to_drawn_max_ms %.1f' % max(pulls))
    print('keystroke_to_frame_ms %.1f' % statistics.median(keys))
    print('keystroke_to_frame_max_ms %.1f' % max(keys))


if __name__ == '__main__':
    main(sys.argv[1])
