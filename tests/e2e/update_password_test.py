#!/usr/bin/env python3
"""An update of a Debian-package build where the desktop has no privilege
dialog: the page finds the update at start and installs it, the application
asks for the password in its own dialog (scripted here) and hands it to sudo
on its standard input, and nowhere else.
Run with a display (tests/e2e/with_xvfb.sh):
  update_password_test.py PATH-TO-TEST-BUILD-BINARY"""

import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'updater'))
from release_fixture import FakeTools, Release, marked_copy  # noqa: E402
from webdriver import Driver  # noqa: E402

BINARY = None
PASSWORD = 's3cret w0rd'
NOT_GIVEN = 'Installing the update needs administrator rights, and the password was not given.'
QUESTION = 'password {"message":"Tessavane needs your password to install version 0.2.0."}\n'


class PasswordDialog(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='tv-password-')
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.release = Release(['deb'])
        self.addCleanup(self.release.close)
        self.app = os.path.join(self.dir, 'tessavane')
        marked_copy(BINARY, self.app, 'deb')
        self.tools = FakeTools(self.app, pkexec=False)
        self.addCleanup(self.tools.close)
        self.script = os.path.join(self.dir, 'dialogs')
        self.log = os.path.join(self.dir, 'dialogs.log')
        self.output_path = os.path.join(self.dir, 'output')

    def start(self, answer):
        with open(self.script, 'w') as f:
            f.write(answer + '\n')
        output = open(self.output_path, 'ab')
        self.addCleanup(output.close)
        env = self.release.env(TMPDIR=self.dir, **self.tools.env())
        d = Driver(self.app, ['--automation', '--dialog-script', self.script,
                              '--dialog-log', self.log], env=env, output=output)
        self.addCleanup(d.quit)
        return d

    def lines(self, name):
        """The lines the tool NAME recorded, or None when it did not run."""
        seen = self.tools.seen(name)
        return None if seen is None else seen.splitlines()

    def read(self, path):
        with open(path, errors='replace') as f:
            return f.read()

    def test_cancel_installs_nothing(self):
        d = self.start('cancel')
        # The page shows the install's failure in its update banner.
        deadline = time.monotonic() + 90
        while NOT_GIVEN not in (d.script('return document.body ? document.body.innerText : ""')
                                or ''):
            self.assertLess(time.monotonic(), deadline, 'the page did not show the failure')
            time.sleep(0.1)
        self.assertEqual(self.read(self.log), QUESTION)
        # sudo was asked to install without a password first, and said it
        # needs one.
        self.assertEqual((self.lines('sudo-n.args') or [])[:5],
                         ['-n', '-k', '--', '/usr/bin/dpkg', '-i'])
        self.assertIsNone(self.tools.seen('sudo.args'))
        self.assertIsNone(self.tools.seen('dpkg.args'))
        self.assertIsNone(self.release.ran('deb'))

    def test_the_password_reaches_sudo_on_its_standard_input_only(self):
        self.start('password ' + PASSWORD)
        # A successful install never answers: the application restarts.
        deadline = time.monotonic() + 90
        while self.release.ran('deb') is None:
            self.assertLess(time.monotonic(), deadline, 'the update did not restart the application')
            time.sleep(0.1)
        ran = self.release.ran('deb')
        self.assertEqual(ran[0], 'deb')
        self.assertIn('--automation', ran)

        self.assertEqual(self.read(self.log), QUESTION)
        # sudo runs dpkg itself: first asked not to ask, with nothing on its
        # standard input, then with the password line, which it reads before
        # dpkg starts and dpkg does not see.
        package = self.lines('dpkg.args')[-1]
        self.assertTrue(package.startswith(self.dir + '/tessavane-update-'), package)
        self.assertTrue(package.endswith('/tessavane-update.deb'), package)
        self.assertEqual(self.lines('sudo-n.args'),
                         ['-n', '-k', '--', '/usr/bin/dpkg', '-i', package])
        self.assertEqual(self.tools.seen('sudo-n.stdin'), '')
        self.assertEqual(self.lines('sudo.args'),
                         ['-S', '-k', '-p', '', '--', '/usr/bin/dpkg', '-i', package])
        self.assertEqual(self.tools.seen('sudo.stdin'), PASSWORD + '\n')
        self.assertEqual(self.lines('dpkg.args'), ['-i', package])
        self.assertEqual(self.tools.seen('dpkg.stdin'), '')
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith('tessavane-update')], [])
        for name, text in [('sudo -n arguments', self.tools.seen('sudo-n.args')),
                           ('sudo -n environment', self.tools.seen('sudo-n.env')),
                           ('sudo arguments', self.tools.seen('sudo.args')),
                           ('sudo environment', self.tools.seen('sudo.env')),
                           ('dpkg arguments', self.tools.seen('dpkg.args')),
                           ('dpkg environment', self.tools.seen('dpkg.env')),
                           ('dialog log', self.read(self.log)),
                           ('application output', self.read(self.output_path))]:
            self.assertNotIn('s3cret', text, name)


if __name__ == '__main__':
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
