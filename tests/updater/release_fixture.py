"""A signed release on a local HTTPS server, and stand-ins for the system's
privilege and package tools, for tests that run a real build through an
update.

Every "package" of a release is a small program that records that it ran:
installing one puts it where the application was, so the restart starts it
and the test can see which package was chosen and that the restart happened.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ.get('TV_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
SERVER = os.path.join(SOURCE, 'tests', 'updater', 'https_server.py')
MARK = os.path.join(SOURCE, 'packaging', 'mark_package_kind.py')


def write(path, text, mode=0o644):
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, mode)


def sh_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def marked_copy(binary, path, kind):
    """A copy of `binary` at `path` carrying the package-kind mark `kind`."""
    shutil.copyfile(binary, path)
    os.chmod(path, 0o755)
    if kind:
        subprocess.run([sys.executable, MARK, path, kind], check=True)


class Release:
    """Version `version` of the application, with one package per platform
    key in `kinds` ('' is the plain "linux-x86_64" key). Package KIND, when
    run, writes "KIND" and its arguments, one per line, to marker(KIND)."""

    def __init__(self, kinds, version='0.2.0'):
        self.dir = tempfile.mkdtemp(prefix='tv-release-')
        self.files = os.path.join(self.dir, 'files')
        os.mkdir(self.files)
        key_pub, key_sec = self.path('key.pub'), self.path('key.sec')
        subprocess.run(['minisign', '-G', '-W', '-p', key_pub, '-s', key_sec], check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)
        with open(key_pub, 'rb') as f:
            self.public_key = base64.b64encode(f.read()).decode()
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt',
                        'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
                        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-keyout', self.path('tls.key'), '-out', self.ca_file],
                       check=True, capture_output=True)
        self.server = subprocess.Popen([sys.executable, SERVER, self.ca_file, self.path('tls.key'),
                                        self.files, '300'],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.server.stdout.readline())
        platforms = {}
        for kind in kinds:
            name = (kind or 'plain') + '.pkg'
            package = os.path.join(self.files, name)
            write(package, '#!/bin/sh\nprintf "%%s\\n" %s "$@" > %s\n'
                  % (sh_quote(kind or 'plain'), sh_quote(self.marker(kind))), 0o755)
            subprocess.run(['minisign', '-S', '-s', key_sec, '-m', package, '-x', package + '.sig',
                            '-t', 'timestamp:1\tversion:' + version],
                           check=True, stdin=subprocess.DEVNULL, capture_output=True)
            with open(package + '.sig', 'rb') as f:
                signature = base64.b64encode(f.read()).decode()
            key = 'linux-x86_64' + ('-' + kind if kind else '')
            platforms[key] = {'url': self.url('/files/' + name), 'signature': signature}
        write(os.path.join(self.files, 'latest.json'),
              json.dumps({'version': version, 'platforms': platforms}))

    @property
    def ca_file(self):
        return self.path('tls.pem')

    def path(self, name):
        return os.path.join(self.dir, name)

    def url(self, path):
        return 'https://127.0.0.1:%d%s' % (self.port, path)

    def marker(self, kind):
        return self.path('ran-' + (kind or 'plain'))

    def ran(self, kind):
        """The lines package KIND wrote when it ran, or None."""
        try:
            with open(self.marker(kind)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return None

    def env(self, **changes):
        """The environment of a test build pointed at this release."""
        env = dict(os.environ)
        env.update({'TV_TEST_UPDATE_ENDPOINT': self.url('/files/latest.json'),
                    'TV_TEST_UPDATE_PUBLIC_KEY': self.public_key,
                    'TV_TEST_UPDATE_CA_FILE': self.ca_file})
        env.pop('APPIMAGE', None)
        env.update(changes)
        return env

    def close(self):
        self.server.stdin.close()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.server.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class FakeTools:
    """Stand-ins for the system's tools, which a test build runs in their
    place when env() names them: `pkexec` and `sudo` that record their
    arguments, standard input and environment (NAME.args, NAME.stdin,
    NAME.env) and then run the named tool from this folder; `dpkg` and `rpm`
    that record the same and install the package file they are given over
    `app`, as the real tools replace the installed executable. Without
    `pkexec` the privilege dialog is missing."""

    def __init__(self, app, pkexec=True):
        self.dir = tempfile.mkdtemp(prefix='tv-tools-')
        d = sh_quote(self.dir)
        record = ('printf "%%s\\n" "$@" > %s/$name.args\n'
                  'env > %s/$name.env\n' % (d, d))
        if pkexec:
            write(self.path('pkexec'),
                  '#!/bin/sh\nname=pkexec\n' + record +
                  'cat > %s/pkexec.stdin\n'
                  'tool=$(basename "$1"); shift\n'
                  'exec %s/"$tool" "$@"\n' % (d, d), 0o755)
        # sudo -S reads the password line from its standard input itself and
        # hands the rest on to the command; asked not to ask (-n), it answers
        # that it needs a password (recorded as sudo-n). The command after
        # "--" runs as given, the system's package tools replaced by the
        # ones here.
        write(self.path('sudo'),
              '#!/bin/sh\nname=sudo\n'
              '[ "$1" = -n ] && name=sudo-n\n' + record +
              'if [ "$1" = -n ]; then\n'
              '  cat > %s/sudo-n.stdin\n'
              '  echo "sudo: a password is required" >&2\n'
              '  exit 1\n'
              'fi\n'
              'IFS= read -r pw\n'
              'printf "%%s\\n" "$pw" > %s/sudo.stdin\n'
              'while [ "$1" != "--" ]; do shift; done; shift\n'
              'for a; do shift\n'
              '  case $a in /usr/bin/dpkg|/usr/bin/rpm) a=%s/${a##*/};; esac\n'
              '  set -- "$@" "$a"\n'
              'done\n'
              'exec "$@"\n' % (d, d, d), 0o755)
        for tool in ('dpkg', 'rpm'):
            write(self.path(tool),
                  '#!/bin/sh\nname=%s\n' % tool + record +
                  'cat > %s/%s.stdin\n' % (d, tool) +
                  'for a; do last=$a; done\n'
                  'cp "$last" %s.new && chmod 755 %s.new && mv %s.new %s\n'
                  % ((sh_quote(app),) * 4), 0o755)

    def path(self, name):
        return os.path.join(self.dir, name)

    def seen(self, name):
        """What the tool NAME recorded, or None when it did not run."""
        try:
            with open(self.path(name)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def env(self):
        """The test build's variables that put these tools in the system's place."""
        return {'TV_TEST_PKEXEC': self.path('pkexec'), 'TV_TEST_SUDO': self.path('sudo')}

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

