#!/usr/bin/env python3
"""Writes the package kind into an executable's kind mark, in place.

  mark_package_kind.py EXECUTABLE KIND
"""
import sys

MARKER = b"TESSAVANE-PACKAGE-KIND\0"
ROOM = 24


def main():
    path, kind = sys.argv[1], sys.argv[2].encode()
    if not kind.isalpha() or not kind.islower() or len(kind) >= ROOM:
        sys.exit("mark_package_kind: bad kind %r" % kind)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.find(MARKER)
    if at < 0 or data.find(MARKER, at + 1) >= 0:
        sys.exit("mark_package_kind: %s has no single kind mark" % path)
    start = at + len(MARKER)
    if any(data[start:start + ROOM]):
        sys.exit("mark_package_kind: %s is marked already" % path)
    data[start:start + len(kind)] = kind
    with open(path, "r+b") as f:
        f.write(data)


if __name__ == "__main__":
    main()
