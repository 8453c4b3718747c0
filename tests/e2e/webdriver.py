"""A small W3C WebDriver client for WebKitWebDriver, standard library only."""

import json
import os
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Driver:
    def __init__(self, binary, args=(), timeout=60, env=None, output=None):
        """The browser `binary` inherits `env` (default: ours) and writes its
        standard output and error to the open file `output` (default: none)."""
        self.port = free_port()
        self.base = 'http://127.0.0.1:%d' % self.port
        driver = shutil.which('WebKitWebDriver') or 'WebKitWebDriver'
        out = output if output is not None else subprocess.DEVNULL
        self.proc = subprocess.Popen([driver, '--port=%d' % self.port], env=env,
                                     stdout=out, stderr=out)
        deadline = time.monotonic() + timeout
        while True:
            try:
                self._request('GET', '/status')
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.quit()
                    raise WebDriverError('WebKitWebDriver did not start')
                time.sleep(0.1)
        caps = {'capabilities': {'alwaysMatch': {
            'webkitgtk:browserOptions': {'binary': binary, 'args': list(args)}}}}
        value = self._request('POST', '/session', caps, timeout=timeout)
        self.session = value['sessionId']

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b'null')
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b'null')
            raise WebDriverError(json.dumps(payload.get('value', payload)))
        return payload.get('value') if isinstance(payload, dict) else payload

    def cmd(self, method, path, body=None, timeout=60):
        return self._request(method, '/session/%s%s' % (self.session, path), body, timeout)

    def script(self, source, *args):
        return self.cmd('POST', '/execute/sync', {'script': source, 'args': list(args)})

    def async_script(self, source, *args):
        """`source` calls arguments[arguments.length - 1] with its result."""
        return self.cmd('POST', '/execute/async', {'script': source, 'args': list(args)})

    def quit(self):
        try:
            if getattr(self, 'session', None):
                self._request('DELETE', '/session/' + self.session, timeout=20)
        except (OSError, WebDriverError):
            pass
        self.session = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'


def element_id(value):
    return value[ELEMENT]


def find(driver, css):
    """The first element matching `css`, as a WebDriver element id."""
    return element_id(driver.cmd('POST', '/element', {'using': 'css selector', 'value': css}))


def click(driver, css):
    driver.cmd('POST', '/element/%s/click' % find(driver, css), {})


def send_keys(driver, css, text):
    """Types `text` into the element as keystrokes."""
    driver.cmd('POST', '/element/%s/value' % find(driver, css), {'text': text})


def clear(driver, css):
    driver.cmd('POST', '/element/%s/clear' % find(driver, css), {})
