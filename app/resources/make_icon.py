#!/usr/bin/env python3
"""Draws the program's icon, ostrel.png: a mouse seen from above with an arrow pointing up
(a firmware update going into it). Standard library only; run it again after changing the
drawing: python3 app/resources/make_icon.py"""
import math
import os
import struct
import zlib

SIZE = 64
SUPER = 4  # samples per pixel along each axis

BODY = (52, 73, 94)
BODY_EDGE = (30, 42, 56)
SPLIT = (200, 210, 220)
ARROW = (46, 204, 113)


def inside_body(x, y):
    # An egg shape: wider at the bottom, centred horizontally.
    cx, cy = 32.0, 34.0
    rx = 19.0 if y > cy else 16.0
    ry = 27.0
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def inside_edge(x, y):
    return inside_body(x, y) and not (
        inside_body(x - 2.0, y) and inside_body(x + 2.0, y) and
        inside_body(x, y - 2.0) and inside_body(x, y + 2.0))


def inside_split(x, y):
    return inside_body(x, y) and ((abs(x - 32.0) <= 0.9 and y <= 26.0) or
                                  (abs(y - 26.0) <= 0.9))


def inside_arrow(x, y):
    head = 30.0 <= y <= 42.0 and abs(x - 32.0) <= (y - 30.0) * 0.9
    shaft = 42.0 <= y <= 54.0 and abs(x - 32.0) <= 4.0
    return head or shaft


def colour_at(x, y):
    if inside_arrow(x, y):
        return ARROW
    if inside_split(x, y):
        return SPLIT
    if inside_edge(x, y):
        return BODY_EDGE
    if inside_body(x, y):
        return BODY
    return None


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            r = g = b = hits = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = colour_at(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if c:
                        r, g, b, hits = r + c[0], g + c[1], b + c[2], hits + 1
            if hits:
                row += bytes([r // hits, g // hits, b // hits, 255 * hits // SUPER ** 2])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b""))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ostrel.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
