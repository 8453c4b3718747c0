#!/usr/bin/env python3
"""Start-up failures of the real binary: process_test.py PATH-TO-TEST-BUILD-BINARY"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import harness  # noqa: E402  (its main tells a skip from a pass)

BINARY = None


# What decides which displays GTK tries; each case sets its own.
DISPLAY_ENV = ('DISPLAY', 'WAYLAND_DISPLAY', 'WAYLAND_SOCKET', 'XDG_RUNTIME_DIR', 'GDK_BACKEND')


def run(env_changes, timeout=60):
    env = {k: v for k, v in os.environ.items() if k not in DISPLAY_ENV}
    env.update(env_changes)
    return subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=timeout)


class StartUp(unittest.TestCase):
    def test_context_failure_exits_101_with_one_line(self):
        # Even with no display: the context is built before the shell starts.
        r = run({'TV_TEST_FAIL_CONTEXT': '1'})
        self.assertEqual(r.returncode, 101)
        self.assertEqual(r.stderr.splitlines(), [
            'tessavane: building the application context failed: '
            'the test build was asked to fail (TV_TEST_FAIL_CONTEXT)'])
        self.assertEqual(r.stdout, '')

    def test_no_display_is_fatal(self):
        r = run({})
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.splitlines()[-1],
                         'tessavane: the application could not be run: cannot open display (none set)')

    def test_the_display_that_was_tried_is_named(self):
        display = ':7391'
        if os.path.exists('/tmp/.X11-unix/X7391'):
            self.skipTest('an X server listens on ' + display)
        for env in ({'DISPLAY': display}, {'DISPLAY': display, 'GDK_BACKEND': 'x11'}):
            r = run(env)
            self.assertEqual(r.returncode, 1, env)
            self.assertEqual(r.stderr.splitlines()[-1],
                             'tessavane: the application could not be run: cannot open display ' + display, env)
        # An empty DISPLAY names none.
        r = run({'DISPLAY': ''})
        self.assertEqual(r.stderr.splitlines()[-1],
                         'tessavane: the application could not be run: cannot open display (none set)')

    def test_the_wayland_display_that_was_tried_is_named(self):
        if os.path.exists('/tmp/.X11-unix/X7391'):
            self.skipTest('an X server listens on :7391')
        prefix = 'tessavane: the application could not be run: cannot open display '
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            cases = [
                ({'XDG_RUNTIME_DIR': runtime, 'WAYLAND_DISPLAY': 'wayland-77'}, 'wayland-77'),
                ({'XDG_RUNTIME_DIR': runtime, 'GDK_BACKEND': 'wayland', 'DISPLAY': ':7391'},
                 'wayland-0'),
                ({'XDG_RUNTIME_DIR': runtime, 'WAYLAND_DISPLAY': 'wayland-77', 'DISPLAY': ':7391'},
                 'wayland-77 or :7391'),
                ({'XDG_RUNTIME_DIR': runtime, 'GDK_BACKEND': 'x11', 'WAYLAND_DISPLAY': 'wayland-77',
                  'DISPLAY': ':7391'}, ':7391'),
                # Without a runtime directory GTK does not try Wayland at all.
                ({'WAYLAND_DISPLAY': 'wayland-77'}, '(none set)'),
            ]
            for env, named in cases:
                with self.subTest(env=env):
                    r = run(env)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr.splitlines()[-1], prefix + named)


if __name__ == '__main__':
    BINARY = sys.argv.pop(1)
    harness.main()
