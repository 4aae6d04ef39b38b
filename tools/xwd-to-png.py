#!/usr/bin/env python3
"""Converts the frame buffer Xvfb keeps with -fbdir (an XWD file, 24 or 32 bits a pixel,
ZPixmap) into a PNG, with the standard library alone.
    tools/xwd-to-png.py Xvfb_screen0 screen.png [x y w h]
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    size, _version, _fmt, _depth, width, height = header[:6]
    byte_order, bpp, bpl, ncolors = header[7], header[11], header[12], header[19]
    pixels = data[size + ncolors * 12:]
    if bpp not in (24, 32):
        sys.exit(f"{path}: {bpp} bits a pixel, not 24 or 32")
    step = bpp // 8
    rows = []
    for y in range(height):
        row = pixels[y * bpl:y * bpl + width * step]
        out = bytearray(width * 3)
        for x in range(width):
            p = row[x * step:x * step + step]
            # Byte order 0: least significant first, as a little-endian X server keeps it.
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[-1], p[-2], p[-3])
            out[x * 3:x * 3 + 3] = bytes((r, g, b))
        rows.append(bytes(out))
    return width, height, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    width, height, rows = read_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        x, y = max(0, x), max(0, y)
        w, h = min(w, width - x), min(h, height - y)
        rows = [r[x * 3:(x + w) * 3] for r in rows[y:y + h]]
        width = w
    write_png(sys.argv[2], width, rows)


main()
