"""Driving the page as a person does (clicks and keystrokes through
WebDriver) and screenshots of the window from the X server."""

import os
import socket
import struct
import subprocess
import tempfile
import time
import zlib


def free_loopback(port):
    """A loopback address other than 127.0.0.1 on which `port` is free."""
    start = os.getpid() % 200
    for i in range(200):
        host = '127.0.0.%d' % (20 + (start + i) % 200)
        with socket.socket() as s:
            try:
                s.bind((host, port))
                return host
            except OSError:
                continue
    return None


def xwd_to_png(data):
    """PNG bytes of an xwd dump of a 24- or 32-bit TrueColor screen."""
    head = struct.unpack('>25I', data[:100])
    header_size, width, height = head[0], head[4], head[5]
    byte_order, bpp, line = head[7], head[11], head[12]
    masks = head[14:17]
    ncolors = head[19]
    pixels = data[header_size + 12 * ncolors:]
    if bpp != 32:
        raise ValueError('xwd: %d bits per pixel' % bpp)
    # Byte offsets of red, green and blue within a pixel.
    shift = [(m & -m).bit_length() - 1 for m in masks]
    offs = [s // 8 if byte_order == 0 else 3 - s // 8 for s in shift]
    raw = bytearray()
    for y in range(height):
        row = pixels[y * line:y * line + 4 * width]
        out = bytearray(3 * width)
        for c in range(3):
            out[c::3] = row[offs[c]::4]
        raw += b'\0' + out

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


def crop_xwd(data, x, y, w, h):
    """An xwd dump cut down to one rectangle (the window)."""
    head = list(struct.unpack('>25I', data[:100]))
    header_size, width, height, line = head[0], head[4], head[5], head[12]
    ncolors = head[19]
    top = header_size + 12 * ncolors
    x, y = max(0, x), max(0, y)
    w, h = min(w, width - x), min(h, height - y)
    body = b''.join(data[top + r * line + 4 * x: top + r * line + 4 * (x + w)] for r in range(y, y + h))
    head[4], head[5], head[12], head[20], head[21] = w, h, 4 * w, w, h
    return struct.pack('>25I', *head) + data[100:top] + body


class Page:
    def __init__(self, driver):
        self.d = driver

    def wait(self, check, what, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                if check():
                    return
            except Exception:  # noqa: BLE001 - the page may be between renders
                pass
            if time.monotonic() > deadline:
                raise AssertionError('timed out waiting for %s; the page shows: %s'
                                     % (what, self.d.script('return document.body.innerText')))
            time.sleep(0.05)

    def wait_loaded(self):
        self.wait(lambda: self.d.script('return document.readyState') == 'complete'
                  and self.exists('#root > .app'), 'the page')

    def _find(self, using, value):
        return self.d.cmd('POST', '/element', {'using': using, 'value': value})

    def find_css(self, css):
        return self._find('css selector', css)

    def find_xpath(self, xpath):
        return self._find('xpath', xpath)

    def button(self, text):
        return self.find_xpath("//button[normalize-space()=\"%s\"]" % text)

    def field(self, caption, tag):
        """The control under a caption, in a label that holds both."""
        return self.find_xpath("//label[.//span[normalize-space()=\"%s\"]]//%s" % (caption, tag))

    @staticmethod
    def _id(element):
        return next(iter(element.values()))

    def click(self, element):
        self.d.cmd('POST', '/element/%s/click' % self._id(element), {})

    def type(self, element, text):
        self.d.cmd('POST', '/element/%s/value' % self._id(element), {'text': text})

    def clear(self, element):
        n = self.d.script('return arguments[0].value.length', element)
        self.type(element, '\ue003' * n)

    def choose(self, select, value):
        """Picks an option of a select by its value, as a change by the user."""
        self.d.script('''
            const s = arguments[0];
            Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);
            s.dispatchEvent(new Event('change', {bubbles: true}));''', select, value)

    def exists(self, css):
        return self.d.script('return !!document.querySelector(arguments[0])', css)

    def text(self, css):
        return self.d.script('const e = document.querySelector(arguments[0]); return e ? e.textContent : null',
                             css)

    def screenshot(self, path):
        """The window as the X server shows it (WebDriver's own screenshot
        never answers without hardware acceleration)."""
        rect = self.d.cmd('GET', '/window/rect')
        # Two frames, so that what was just changed is painted.
        self.d.async_script('const done = arguments[arguments.length - 1];'
                            'requestAnimationFrame(() => requestAnimationFrame(() => done(null)));')
        data = subprocess.run(['xwd', '-root', '-silent'], check=True, capture_output=True, timeout=30).stdout
        data = crop_xwd(data, rect['x'], rect['y'], rect['width'], rect['height'])
        with tempfile.NamedTemporaryFile(dir=os.path.dirname(os.path.abspath(path)), delete=False) as f:
            f.write(xwd_to_png(data))
        os.replace(f.name, path)
