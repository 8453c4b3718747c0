#!/usr/bin/env python3
"""A build marked with each package kind finds its own package in a signed
release and installs it through its own road, then restarts into it.
  install_kinds_test.py PATH-TO-TESSAVANE-INVOKE (a test build)"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_fixture import FakeTools, Release, marked_copy  # noqa: E402

INVOKE = None
KINDS = ['', 'deb', 'rpm', 'appimage']


class InstallKinds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.release = Release(KINDS)

    @classmethod
    def tearDownClass(cls):
        cls.release.close()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='tv-kinds-')
        self.addCleanup(shutil.rmtree, self.dir, True)
        for kind in KINDS:
            try:
                os.unlink(self.release.marker(kind))
            except FileNotFoundError:
                pass

    def run_app(self, app, command, **env):
        return subprocess.run([app, command], env=self.release.env(**env), capture_output=True,
                              text=True, timeout=120, stdin=subprocess.DEVNULL)

    def test_each_kind_installs_its_own_package(self):
        tool_of = {'deb': ['/usr/bin/dpkg', '-i'], 'rpm': ['/usr/bin/rpm', '-U']}
        for kind in KINDS:
            with self.subTest(kind=kind or 'none'):
                folder = os.path.join(self.dir, kind or 'plain')
                os.mkdir(folder)
                app = os.path.join(folder, 'tessavane')
                env = {}
                if kind == 'appimage':
                    app = os.path.join(folder, 'Tessavane-x86_64.AppImage')
                    env['APPIMAGE'] = app
                marked_copy(INVOKE, app, kind)
                os.chmod(app, 0o750)
                tools = FakeTools(app)
                self.addCleanup(tools.close)
                env.update(tools.env())
                env['TMPDIR'] = folder

                check = self.run_app(app, 'update_check', **env)
                self.assertEqual(check.stdout, 'ok {"version":"0.2.0","notes":null}\n')

                r = self.run_app(app, 'update_install', **env)
                # The restart ran the package of this kind with the same arguments.
                self.assertEqual(self.release.ran(kind), [kind or 'plain', 'update_install'],
                                 r.stdout + r.stderr)
                self.assertEqual((r.returncode, r.stdout), (0, ''), r.stderr)
                self.assertEqual(os.stat(app).st_mode & 0o777,
                                 0o755 if kind in tool_of else 0o750)
                if kind in tool_of:
                    pkexec = tools.seen('pkexec.args').splitlines()
                    self.assertEqual(pkexec[:2], tool_of[kind])
                    self.assertEqual(tools.seen(os.path.basename(tool_of[kind][0]) + '.args'),
                                     '\n'.join(pkexec[1:]) + '\n')
                    self.assertTrue(pkexec[2].startswith(folder + '/tessavane-update-'))
                    self.assertTrue(pkexec[2].endswith('/tessavane-update.' + kind))
                    # The package's private folder is gone again.
                    self.assertEqual(os.listdir(folder), ['tessavane'])
                else:
                    self.assertIsNone(tools.seen('pkexec.args'))

    def test_a_missing_temporary_folder_fails_only_the_install(self):
        app = os.path.join(self.dir, 'tessavane')
        marked_copy(INVOKE, app, 'deb')
        tools = FakeTools(app)
        self.addCleanup(tools.close)
        env = dict(tools.env(), TMPDIR=os.path.join(self.dir, 'gone'))
        check = self.run_app(app, 'update_check', **env)
        self.assertEqual(check.stdout, 'ok {"version":"0.2.0","notes":null}\n')
        r = self.run_app(app, 'update_install', **env)
        self.assertEqual(r.stdout, 'err Installing the update failed: cannot create a temporary '
                                   'folder in %s: No such file or directory.\n'
                         % os.path.join(self.dir, 'gone'))
        self.assertIsNone(tools.seen('pkexec.args'))
        self.assertIsNone(self.release.ran('deb'))

    def test_an_appimage_without_its_file_installs_nothing(self):
        app = os.path.join(self.dir, 'tessavane')
        marked_copy(INVOKE, app, 'appimage')
        r = self.run_app(app, 'update_install')
        self.assertEqual(r.stdout, 'err This AppImage cannot update itself: the APPIMAGE '
                                   'variable does not name its file.\n')
        self.assertIsNone(self.release.ran('appimage'))


if __name__ == '__main__':
    INVOKE = sys.argv.pop(1)
    unittest.main(verbosity=2)
