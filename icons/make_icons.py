#!/usr/bin/env python3
"""Draws the application icon (a switch front panel on a rounded tile) and
writes every icon file from that one drawing. Standard library only."""

import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
TILE = (31, 111, 235)
PANEL = (246, 247, 249)
PORT = (21, 24, 29)
LED = (46, 125, 50)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(u, v):
    """Colour and coverage at a point of the unit square."""
    if not inside_rounded(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return None
    if inside_rounded(u, v, 0.14, 0.34, 0.86, 0.66, 0.05):
        for i in range(4):
            px0 = 0.2 + i * 0.155
            if inside_rounded(u, v, px0, 0.44, px0 + 0.11, 0.58, 0.015):
                return PORT
            if (u - (px0 + 0.055)) ** 2 + (v - 0.395) ** 2 <= 0.022 ** 2:
                return LED
        return PANEL
    return TILE


def render(size, samples=4):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0]
            cover = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) / size,
                                  (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        cover += 1
                        for k in range(3):
                            acc[k] += c[k]
            n = samples * samples
            if cover:
                row += bytes(round(a / cover) for a in acc) + bytes([round(255 * cover / n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b''.join(b'\0' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def ico(images):
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    body = b''
    for size, data in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return head + entries + body


def icns(images):
    body = b''.join(kind + struct.pack('>I', 8 + len(data)) + data for kind, data in images)
    return b'icns' + struct.pack('>I', 8 + len(body)) + body


def main():
    drawn = {s: render(s) for s in (16, 32, 48, 128, 256)}
    pngs = {s: png(r) for s, r in drawn.items()}
    (HERE / '32x32.png').write_bytes(pngs[32])
    (HERE / '128x128.png').write_bytes(pngs[128])
    (HERE / '128x128@2x.png').write_bytes(pngs[256])
    (HERE / 'icon.ico').write_bytes(ico([(s, pngs[s]) for s in (16, 32, 48, 256)]))
    (HERE / 'icon.icns').write_bytes(icns([(b'ic07', pngs[128]), (b'ic08', pngs[256])]))
    # The window icon that the executable carries: 32x32 RGBA, row by row.
    (HERE / '32x32.rgba').write_bytes(b''.join(drawn[32]))


if __name__ == '__main__':
    main()
