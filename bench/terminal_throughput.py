#!/usr/bin/env python3
"""Terminal throughput of the page in the real web view: a 1 MB running
configuration read through a live session to the fake switch (on a pty,
as a serial console), timed in the page from the first "terminal-data"
event to the moment the terminal has drawn the last line.
Run with a display: terminal_throughput.py APP [REPETITIONS]"""

import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serial_app import serial_app  # noqa: E402

SIZE = 1 << 20
LAST = 'end-of-configuration-marker'

MEASURE = '''
const done = arguments[arguments.length - 1];
const b = window.__tessavane;
let first = null, bytes = 0, events = 0, last = 0;
b.listen('terminal-data', (e) => {
  if (first === null) first = performance.now();
  bytes += e.payload.length;
  events += 1;
  last = performance.now();
}).then((stop) => {
  b.invoke('read_running_config', {}).then((text) => {
    const readMs = performance.now() - first;
    const seen = () => Array.from(document.querySelectorAll('.terminal .xterm-rows > div'),
                                  (r) => r.textContent).some((t) => t.includes(arguments[0]));
    const check = () => {
      if (seen()) { const end = performance.now(); stop(); done({ms: end - first, bytes, readMs, events, lastMs: last - first}); }
      else requestAnimationFrame(check);
    };
    check();
  }, (e) => done({err: String(e)}));
});
'''

def config_file(folder):
    path = os.path.join(folder, 'running.txt')
    lines, size, n = [], 0, 0
    while size < SIZE - 100:
        n += 1
        line = ('interface GigabitEthernet1/0/%d\r\n description access port %06d for the AV '
                'network\r\n switchport access vlan %d\r\n!\r\n' % (n % 48 + 1, n, n % 4000 + 1))
        lines.append(line)
        size += len(line)
    lines.append(LAST + '\r\n')
    with open(path, 'w', newline='') as f:
        f.write(''.join(lines))
    return path


def main():
    app = sys.argv[1]
    # Other arguments (those meant for the C++ benchmarks) are ignored.
    counts = [a for a in sys.argv[2:] if a.isdigit()]
    repetitions = int(counts[0]) if counts else 5
    folder = tempfile.mkdtemp(prefix='tv-bench-term-')
    with serial_app(app, folder, 600, '--output', 'show running-config=' + config_file(folder)) as d:
        d.cmd('POST', '/timeouts', {'script': 300000})
        rates, lags = [], []
        for _ in range(repetitions):
            r = d.async_script(MEASURE, LAST)
            if 'err' in r:
                raise RuntimeError(r['err'])
            rates.append(r['bytes'] / 1e6 / (r['ms'] / 1000))
            lags.append(r['ms'] - r['lastMs'])
            print('  %d bytes in %d events: the last event %.0f ms after the first, the terminal '
                  'done %.0f ms after the first: %.2f MB/s' % (r['bytes'], r['events'], r['lastMs'],
                                                             r['ms'], rates[-1]))
        rates.sort()
        lags.sort()
        mid = len(rates) // 2
        # The lag tells the page's share: how long the terminal still drew
        # after the backend had delivered everything.
        print('BM_TerminalThroughput  median %.2f MB/s (min %.2f, max %.2f; goal: at least 5 MB/s), '
              'terminal done a median %.0f ms after the last event, %d runs'
              % (rates[mid], rates[0], rates[-1], lags[mid], len(rates)))
        print(json.dumps({'median_MBps': rates[mid], 'median_lag_ms': lags[mid]}))
        return 0


if __name__ == '__main__':
    sys.exit(main())
