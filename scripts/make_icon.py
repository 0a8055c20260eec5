#!/usr/bin/env python3
# Draws the program's icon, src/qt/icons/orn62xx-utility.png: a controller
# chip with its pins, an Ethernet socket on its face and a USB trident
# mark. Plain Python (zlib only), so anyone can redraw it.
import struct
import sys
import zlib

from pixel_drawing import fill, rounded

SIZE = 64
BLANK = (0, 0, 0, 0)
PIN = (178, 184, 192, 255)
BODY = (34, 52, 84, 255)
EDGE = (18, 28, 46, 255)
SOCKET = (236, 240, 244, 255)
HOLE = (24, 30, 38, 255)
MARK = (92, 200, 120, 255)


def blank():
    return [[BLANK] * SIZE for _ in range(SIZE)]


def draw():
    img = blank()
    # Pins on all four sides.
    for i in range(5):
        p = 14 + i * 8
        fill(img, p, 4, p + 4, 12, PIN)
        fill(img, p, 52, p + 4, 60, PIN)
        fill(img, 4, p, 12, p + 4, PIN)
        fill(img, 52, p, 60, p + 4, PIN)
    # The chip.
    rounded(img, 9, 9, 55, 55, 6, EDGE)
    rounded(img, 11, 11, 53, 53, 5, BODY)
    # An RJ45 socket: the opening with its latch notch and contacts.
    fill(img, 19, 26, 45, 46, SOCKET)
    fill(img, 21, 28, 43, 42, HOLE)
    fill(img, 27, 42, 37, 46, HOLE)
    for c in range(8):
        fill(img, 23 + c * 2 + c // 2, 28, 24 + c * 2 + c // 2, 32, SOCKET)
    # A small USB trident above it.
    fill(img, 31, 14, 33, 23, MARK)
    fill(img, 26, 17, 38, 19, MARK)
    fill(img, 26, 15, 28, 17, MARK)
    fill(img, 36, 15, 38, 17, MARK)
    fill(img, 30, 12, 34, 14, MARK)
    return img


def png(img):
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *px) for px in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "src/qt/icons/orn62xx-utility.png"
    with open(out, "wb") as f:
        f.write(png(draw()))
