#!/usr/bin/env python3
"""Writes res/Velbo7TInfo.ico: a cash register with a paper slip on a blue field.

Nine images, 48, 32 and 16 pixels square, each in 16 colours (4 bpp), 256 colours (8 bpp) and
24-bit colour, as Windows picks the one closest to the screen's size and depth. The picture is
drawn once on a 48-unit grid and sampled at each size, so all nine show the same thing. Only the
standard library is used and nothing random, so a run reproduces the committed file byte for byte.

Usage: make-icon.py [OUTPUT]   (default: Velbo7TInfo.ico beside this script)
"""

import os
import struct
import sys

SIZES = (48, 32, 16)
DEPTHS = (4, 8, 24)

# The 16 colours every Windows display can show; a 4-bpp image uses exactly these.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def palette256():
    """The 16 display colours, a 6x6x6 colour cube and 24 greys: 256 entries."""
    levels = (0, 51, 102, 153, 204, 255)
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(v, v, v) for v in range(8, 248, 10)]
    pal = VGA16 + cube + greys
    assert len(pal) == 256
    return pal


# Shapes on the 48-unit grid: (x0, y0, x1, y1, colour), painted in order, later on top.
GREY_LIGHT = (192, 192, 192)
GREY_DARK = (128, 128, 128)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREEN = (0, 255, 0)
RED = (255, 0, 0)

SHAPES = [
    (17, 6, 31, 24, WHITE),        # the paper slip coming out of the printer
    (19, 9, 29, 11, GREY_DARK),    # printed lines on the slip
    (19, 13, 27, 15, GREY_DARK),
    (19, 17, 29, 19, GREY_DARK),
    (7, 21, 41, 42, GREY_LIGHT),   # the register's body
    (7, 38, 41, 42, GREY_DARK),    # its drawer
    (22, 39, 26, 41, GREY_LIGHT),  # the drawer's handle
    (11, 24, 37, 31, BLACK),       # the display
    (13, 26, 17, 29, GREEN),       # digits on the display
    (19, 26, 23, 29, GREEN),
    (25, 26, 29, 29, GREEN),
    (31, 26, 35, 29, GREEN),
    (11, 33, 15, 36, WHITE),       # the keys
    (17, 33, 21, 36, WHITE),
    (23, 33, 27, 36, WHITE),
    (29, 33, 37, 36, RED),         # the total key
]

FIELD_RADIUS = 7  # rounded corners of the blue field, in grid units


# Palette images get a flat blue that is in their palette: a gradient would break into bands.
FIELD_FLAT = {4: (0, 0, 128), 8: (0, 51, 153)}


def field_colour(gy, bpp):
    """The blue field; in 24-bit colour a little lighter at the top."""
    if bpp in FIELD_FLAT:
        return FIELD_FLAT[bpp]
    t = gy / 48.0
    return (int(40 - 30 * t), int(90 - 50 * t), int(210 - 70 * t))


def inside_field(gx, gy):
    r = FIELD_RADIUS
    cx = min(max(gx, r), 48 - r)
    cy = min(max(gy, r), 48 - r)
    return (gx - cx) ** 2 + (gy - cy) ** 2 <= r * r


def render(size, bpp):
    """Rows top to bottom of (r, g, b) or None where the icon is transparent."""
    rows = []
    for py in range(size):
        row = []
        gy = (py + 0.5) * 48.0 / size
        for px in range(size):
            gx = (px + 0.5) * 48.0 / size
            if not inside_field(gx, gy):
                row.append(None)
                continue
            colour = field_colour(gy, bpp)
            for x0, y0, x1, y1, c in SHAPES:
                if x0 <= gx < x1 and y0 <= gy < y1:
                    colour = c
            row.append(colour)
        rows.append(row)
    return rows


def nearest(pal, colour):
    r, g, b = colour
    best = min(range(len(pal)),
               key=lambda i: ((pal[i][0] - r) ** 2 + (pal[i][1] - g) ** 2 + (pal[i][2] - b) ** 2, i))
    return best


def row_stride(width, bpp):
    return ((width * bpp + 31) // 32) * 4


def image_bytes(size, bpp):
    """One icon image: BITMAPINFOHEADER, palette, colour (XOR) bitmap and 1-bpp AND mask."""
    rows = render(size, bpp)
    pal = {4: VGA16, 8: palette256()}.get(bpp, [])
    xor_stride = row_stride(size, bpp)
    and_stride = row_stride(size, 1)

    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom row first
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, colour in enumerate(row):
            if colour is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                colour = BLACK  # transparent pixels are black in the colour bitmap
            if bpp == 24:
                line[x * 3:x * 3 + 3] = bytes((colour[2], colour[1], colour[0]))
            elif bpp == 8:
                line[x] = nearest(pal, colour)
            else:
                index = nearest(pal, colour)
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor += line
        mask += bits

    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in pal)
    return header + palette + bytes(xor) + bytes(mask)


def build_ico():
    images = [(size, bpp, image_bytes(size, bpp)) for size in SIZES for bpp in DEPTHS]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colours = 16 if bpp == 4 else 0  # the directory counts colours only below 256
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bpp,
                           len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'Velbo7TInfo.ico')
    with open(target, 'wb') as f:
        f.write(build_ico())


if __name__ == '__main__':
    main()
