#!/usr/bin/env python3
"""The page follows the desktop's colour-scheme preference, read from the
settings portal and followed while running. Run with a display (tests/e2e/with_xvfb.sh) and
dbus-run-session: color_scheme_test.py APP FAKE-PORTAL"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver  # noqa: E402

APP = PORTAL = None
DARK = 'return matchMedia("(prefers-color-scheme: dark)").matches'


def wait_for(check, timeout=15):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class ColorScheme(unittest.TestCase):
    def test_follows_the_portal(self):
        portal = subprocess.Popen([PORTAL, '1'], stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(portal.stdout.readline(), 'ready\n')
            d = Driver(APP, ['--automation'])
            try:
                self.assertTrue(wait_for(lambda: d.script(DARK)))
                subprocess.run(['gdbus', 'call', '--session', '--dest',
                                'org.freedesktop.portal.Desktop', '--object-path',
                                '/org/freedesktop/portal/desktop', '--method',
                                'com.kestrowe.tessavane.TestPortal.Set', '2'],
                               check=True, capture_output=True, timeout=10)
                self.assertTrue(wait_for(lambda: not d.script(DARK)))
                bg = d.script('return getComputedStyle(document.body).backgroundColor')
                self.assertEqual(bg, 'rgb(246, 247, 249)')
            finally:
                d.quit()
        finally:
            portal.terminate()
            portal.wait(10)
            portal.stdout.close()


if __name__ == '__main__':
    PORTAL = sys.argv.pop(2)
    APP = sys.argv.pop(1)
    unittest.main(verbosity=2)
