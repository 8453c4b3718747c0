"""The application in the real web view, connected as a serial console to
the fake switch on a pty: what the web-view benchmarks start from."""

import contextlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))
from harness import FAKE_SWITCH, start_app, wait_for  # noqa: E402

CONNECT = '''
const done = arguments[arguments.length - 1];
window.__tessavane.invoke('connect', {req: {transport: {kind: 'serial', port: arguments[0], baud: 115200},
  dialect: 'cisco-cbs', user: 'admin', password: 'secret', enablePassword: ''}})
  .then((v) => done({ok: v}), (e) => done({err: e}));
'''


@contextlib.contextmanager
def serial_app(app, folder, lifetime, *switch_args):
    """Yields the driver of `app`, connected to a privileged cisco-cbs fake
    switch started with `switch_args`; its pty's link and the application's
    data go into `folder`. Both are stopped on the way out."""
    link = os.path.join(folder, 'pty')
    fake = subprocess.Popen(['/usr/bin/python3', FAKE_SWITCH, '--pty', link, '--dialect', 'cisco-cbs',
                             '--start-level', 'privileged', '--lifetime', str(lifetime), *switch_args],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = None
    try:
        if not wait_for(lambda: os.path.exists(link), 20):
            raise RuntimeError('the fake switch did not start')
        with open(link) as f:
            port = f.read().strip()
        d = start_app(app, data_home=folder)
        got = d.async_script(CONNECT, port)
        if 'err' in got:
            raise RuntimeError('connect failed: %s' % got['err'])
        yield d
    finally:
        if d:
            d.quit()
        fake.terminate()
        fake.wait(10)
