#!/usr/bin/env python3
"""Packs PNG images into one Windows .ico (PNG entries, which Windows reads since Vista).
   pack-ico.py out.ico in-16.png in-32.png ...
packaging/padex-config.ico holds app/AppIcon()'s pixmaps at 16, 24, 32, 48, 64, 128 and 256 pixels
(saved as PNG by a few lines of Qt on the offscreen platform), for the executable's resource."""
import struct
import sys


def png_size(data):
    width, height = struct.unpack(">II", data[16:24])
    return width, height


def main():
    out, pngs = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
    header = struct.pack("<HHH", 0, 1, len(pngs))
    entries, offset = b"", 6 + 16 * len(pngs)
    for data in pngs:
        w, h = png_size(data)
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(pngs))


main()
