#!/usr/bin/env python3
# Draws the program's icon: a controller chip with its pins, an Ethernet
# socket on its face and a USB trident mark. The shapes are given once on a
# 64-unit grid and written as src/qt/icons/orn62xx-utility.svg and as PNG
# files of the sizes a desktop asks for (orn62xx-utility-SIZE.png; the 64
# pixel one is built into the program's windows). Plain Python (zlib only),
# so anyone can redraw it:  scripts/make_icon.py [FOLDER]
import os
import struct
import sys
import zlib

GRID = 64
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PIN = (178, 184, 192)
BODY = (34, 52, 84)
EDGE = (18, 28, 46)
SOCKET = (236, 240, 244)
HOLE = (24, 30, 38)
MARK = (92, 200, 120)


def shapes():
    """(x0, y0, x1, y1, corner radius, colour), painted in this order."""
    out = []
    for i in range(5):
        p = 14 + i * 8
        out += [(p, 4, p + 4, 12, 0, PIN), (p, 52, p + 4, 60, 0, PIN),
                (4, p, 12, p + 4, 0, PIN), (52, p, 60, p + 4, 0, PIN)]
    out += [(9, 9, 55, 55, 6, EDGE), (11, 11, 53, 53, 5, BODY)]
    # An RJ45 socket: the opening with its latch notch and contacts.
    out += [(19, 26, 45, 46, 0, SOCKET), (21, 28, 43, 42, 0, HOLE), (27, 42, 37, 46, 0, HOLE)]
    for c in range(8):
        x = 23 + c * 2 + c // 2
        out.append((x, 28, x + 1, 32, 0, SOCKET))
    # A small USB trident above it.
    out += [(31, 14, 33, 23, 0, MARK), (26, 17, 38, 19, 0, MARK), (26, 15, 28, 17, 0, MARK),
            (36, 15, 38, 17, 0, MARK), (30, 12, 34, 14, 0, MARK)]
    return out


def inside(shape, x, y):
    x0, y0, x1, y1, r, _ = shape
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    dx = max(x0 + r - x, 0, x - (x1 - r))
    dy = max(y0 + r - y, 0, y - (y1 - r))
    return dx * dx + dy * dy <= r * r


def render(size, samples=4):
    """RGBA rows: each pixel is the mean of samples x samples points."""
    scale = GRID / size
    step = scale / samples
    offsets = [(i + 0.5) * step for i in range(samples)]
    all_shapes = shapes()
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for oy in offsets:
                y = py * scale + oy
                for ox in offsets:
                    x = px * scale + ox
                    colour = None
                    for shape in all_shapes:
                        if inside(shape, x, y):
                            colour = shape[5]
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = samples * samples
            row.append((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png(img):
    size = len(img)
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *px) for px in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (GRID, GRID, GRID, GRID)]
    for x0, y0, x1, y1, r, colour in shapes():
        corner = ' rx="%d"' % r if r else ""
        out.append('  <rect x="%d" y="%d" width="%d" height="%d"%s fill="#%02x%02x%02x"/>'
                   % (x0, y0, x1 - x0, y1 - y0, corner, *colour))
    out.append("</svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "src/qt/icons"
    with open(os.path.join(folder, "orn62xx-utility.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(folder, "orn62xx-utility-%d.png" % size), "wb") as f:
            f.write(png(render(size, 4 if size >= 64 else 8)))
