#!/usr/bin/env python3
"""Writes the portable zip: the given files in one folder.

    make-zip.py <zip> <folder> <name-in-zip>=<file>...

A name that is not ASCII is stored in GBK, which Explorer on a Chinese Windows reads as it reads
every name without the UTF-8 flag, and again in UTF-8 in an Info-ZIP Unicode Path field, which
7-Zip, WinRAR, Bandizip and unzip prefer wherever they run. (The UTF-8 flag alone is read only by
newer Explorers.) The files' times are their modification times; the zip is written beside its
final name and renamed into place, so a broken build leaves none."""

import os
import struct
import sys
import time
import zlib


def dos_time(seconds):
    t = time.localtime(max(seconds, 315532800))  # the format starts in 1980
    return ((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2),
            ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday)


def names(name):
    """The name's bytes in the headers and the extra field that goes with them."""
    try:
        return name.encode("ascii"), b""
    except UnicodeEncodeError:
        stored = name.encode("gbk")
        unicode_path = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + name.encode("utf-8")
        return stored, struct.pack("<HH", 0x7075, len(unicode_path)) + unicode_path


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: make-zip.py <zip> <folder> <name-in-zip>=<file>...")
    target, folder, members = argv[1], argv[2], argv[3:]
    body = bytearray()
    central = bytearray()
    count = 0
    for member in members:
        name, _, source = member.partition("=")
        with open(source, "rb") as f:
            data = f.read()
        stored, extra = names(folder + "/" + name)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        clock, day = dos_time(os.stat(source).st_mtime)
        if len(data) >= 1 << 32 or len(body) + len(packed) >= 1 << 32:
            sys.exit("make-zip.py: too large for a zip without its 64-bit extension")
        offset = len(body)
        # version needed 2.0 (deflate), no flags, method 8 (deflate)
        fields = struct.pack("<HHHHHIII", 20, 0, 8, clock, day, crc, len(packed), len(data))
        body += struct.pack("<I", 0x04034B50) + fields
        body += struct.pack("<HH", len(stored), len(extra)) + stored + extra + packed
        # made by: MS-DOS attributes, version 2.0
        central += struct.pack("<IH", 0x02014B50, 20) + fields
        central += struct.pack("<HHHHHII", len(stored), len(extra), 0, 0, 0, 0x20, offset)
        central += stored + extra
        count += 1
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(body), 0)
    part = target + ".part"
    with open(part, "wb") as f:
        f.write(body + central + end)
    os.replace(part, target)


if __name__ == "__main__":
    main(sys.argv)
