#!/usr/bin/env python3
"""The application's memory in the real web view over a flood of terminal
output: the fake switch (on a pty, as a serial console) writes 600 MB
without pause once the terminal's command asks for it, while the session
is otherwise idle. Reports the application process's peak resident memory
(VmHWM; the web process is not counted) beside the headless figures of
bench_flood. Goal: a peak under 400 MiB.
Run with a display: flood_web_view.py APP"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serial_app import serial_app, wait_for  # noqa: E402
from app_memory import app_pid, status_kib  # noqa: E402

BYTES = 600 * 1000 * 1000  # the fake switch floods in lines of 64 bytes
GOAL_MIB = 400
COMMAND = 'show flood'

# The command goes out as the terminal sends what is typed into it.
SEND = '''
const done = arguments[arguments.length - 1];
window.__tessavane.invoke('send_input', {data: arguments[0]})
  .then(() => done({ok: true}), (e) => done({err: e}));
'''

# Counts what reaches the page beside the terminal's own listener.
COUNT = '''
const done = arguments[arguments.length - 1];
window.__bench_bytes = 0;
window.__tessavane.listen('terminal-data', (e) => { window.__bench_bytes += e.payload.length; })
  .then(() => done(null));
'''


def main():
    app = sys.argv[1]
    folder = tempfile.mkdtemp(prefix='tv-bench-flood-')
    try:
        with serial_app(app, folder, 900, '--pager-lines', '0',
                        '--flood', '%s=%r' % (COMMAND, BYTES / (1 << 20))) as d:
            pid = app_pid(d, app)
            if pid is None:
                raise RuntimeError('the application process was not found')
            d.async_script(COUNT)
            start_kib = status_kib(pid, 'VmRSS')
            started = time.monotonic()
            got = d.async_script(SEND, COMMAND + '\r')
            if 'err' in got:
                raise RuntimeError('the command was not sent: %s' % got['err'])
            if not wait_for(lambda: d.script('return window.__bench_bytes') >= BYTES, 900, 1):
                raise RuntimeError('only %d of %d bytes reached the page'
                                   % (d.script('return window.__bench_bytes'), BYTES))
            seconds = time.monotonic() - started
            peak = status_kib(pid, 'VmHWM') / 1024
            end = status_kib(pid, 'VmRSS') / 1024
        print('web_view_idle_terminal: peak %.1f MiB (%.1f MiB before the flood, %.1f MiB after), '
              'terminal data %.1f MiB, %.1f s (%.1f MB/s)'
              % (peak, start_kib / 1024, end, BYTES / (1 << 20), seconds, BYTES / 1e6 / seconds))
        print('goal: the application process\'s peak under %d MiB over 600 MB of terminal output '
              'in the real web view: %s' % (GOAL_MIB, 'met' if peak < GOAL_MIB else 'NOT met'))
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
