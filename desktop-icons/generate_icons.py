#!/usr/bin/env python3
"""Draws the program's icons and writes them next to this script.

A green rounded square with a light curve that ends in a small ring. The shapes are described
as distances in a unit square and rendered by supersampling, so every size is drawn from the
same geometry instead of being scaled from another bitmap. Standard library only.

Run it by hand after changing the drawing; its outputs are committed:
  32x32.png 128x128.png 128x128@2x.png icon.png icon.ico   bundle icons
  16x16.png 24x24.png 48x48.png 64x64.png                    further installed sizes
  window_icon.cpp                                            the 32 px image as raw RGBA
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Geometry, in a unit square with y growing downwards.
SQUARE_MARGIN = 1.0 / 16.0
SQUARE_RADIUS = 0.2
ARC_CENTER = (0.22, 0.28)
ARC_RADIUS = 0.47
ARC_START_DEG = 90.0  # bottom of the circle
ARC_WIDTH = 0.085
RING_AT_DEG = -8.0  # where on the arc's circle the ring sits
RING_RADIUS = 0.0725  # centre line of the ring
RING_WIDTH = 0.055

GREEN_TOP = (0x36, 0xC2, 0x7C)
GREEN_BOTTOM = (0x15, 0x86, 0x4A)
LIGHT = (0xF1, 0xFF, 0xF6)

RING_CENTER = (
    ARC_CENTER[0] + ARC_RADIUS * math.cos(math.radians(RING_AT_DEG)),
    ARC_CENTER[1] + ARC_RADIUS * math.sin(math.radians(RING_AT_DEG)),
)
# The arc stops where it meets the ring's centre line, so the stroke runs into the ring.
ARC_END_DEG = RING_AT_DEG + math.degrees(2.0 * math.asin(RING_RADIUS / (2.0 * ARC_RADIUS)))


def square_distance(x, y):
    """Signed distance to the rounded square (negative inside)."""
    half = 0.5 - SQUARE_MARGIN
    qx = abs(x - 0.5) - (half - SQUARE_RADIUS)
    qy = abs(y - 0.5) - (half - SQUARE_RADIUS)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - SQUARE_RADIUS


def _arc_point(deg):
    return (ARC_CENTER[0] + ARC_RADIUS * math.cos(math.radians(deg)),
            ARC_CENTER[1] + ARC_RADIUS * math.sin(math.radians(deg)))


ARC_ENDS = (_arc_point(ARC_START_DEG), _arc_point(ARC_END_DEG))


def light_distance(x, y):
    """Signed distance to the light shapes: the stroked arc with round caps, and the ring."""
    dx = x - ARC_CENTER[0]
    dy = y - ARC_CENTER[1]
    deg = math.degrees(math.atan2(dy, dx))
    if ARC_END_DEG <= deg <= ARC_START_DEG:
        arc = abs(math.hypot(dx, dy) - ARC_RADIUS)
    else:
        arc = min(math.hypot(x - px, y - py) for px, py in ARC_ENDS)
    arc -= ARC_WIDTH / 2.0
    to_ring = math.hypot(x - RING_CENTER[0], y - RING_CENTER[1])
    # The stroke's cap must not show inside the ring's hole.
    arc = max(arc, RING_RADIUS - RING_WIDTH / 2.0 - to_ring)
    ring = abs(to_ring - RING_RADIUS) - RING_WIDTH / 2.0
    return min(arc, ring)


def green_at(y):
    t = min(max((y - SQUARE_MARGIN) / (1.0 - 2.0 * SQUARE_MARGIN), 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(GREEN_TOP, GREEN_BOTTOM))


def render(size, samples=4):
    """RGBA bytes of a size x size image, rows from the top, straight (not premultiplied) alpha."""
    out = bytearray()
    step = 1.0 / size
    # A pixel whose centre is farther than this from every edge is covered all or nothing.
    reach = step * 0.75
    offsets = [(i + 0.5) / samples for i in range(samples)]
    for py in range(size):
        for px in range(size):
            cx = (px + 0.5) * step
            cy = (py + 0.5) * step
            ds = square_distance(cx, cy)
            dl = light_distance(cx, cy)
            if abs(ds) > reach and abs(dl) > reach:
                points = [(cx, cy)]
            else:
                points = [((px + ox) * step, (py + oy) * step) for oy in offsets for ox in offsets]
            r = g = b = a = 0.0
            for sx, sy in points:
                if square_distance(sx, sy) > 0.0:
                    continue
                color = LIGHT if light_distance(sx, sy) <= 0.0 else green_at(sy)
                r += color[0]
                g += color[1]
                b += color[2]
                a += 1.0
            if a == 0.0:
                out += b"\x00\x00\x00\x00"
                continue
            alpha = a / len(points)
            out += bytes((round(r / a), round(g / a), round(b / a), round(alpha * 255.0)))
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An .ico file whose entries are PNG images (allowed since Windows Vista)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    data = b""
    offset = len(header) + 16 * len(images)
    for size, blob in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + directory + data


def window_icon_source(rgba):
    lines = []
    for i in range(0, len(rgba), 16):
        lines.append("    " + ", ".join("0x%02x" % v for v in rgba[i:i + 16]) + ",")
    return (
        "// Generated by desktop-icons/generate_icons.py from the same drawing as 32x32.png; do not edit.\n"
        "#include \"desktop-icons/window_icon.h\"\n"
        "\n"
        "#include <array>\n"
        "\n"
        "namespace desktop_icons {\n"
        "namespace {\n"
        "\n"
        "constexpr std::array<std::uint8_t, %d> kRgba = {\n" % len(rgba)
        + "\n".join(lines) + "\n"
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const std::uint8_t> window_icon_rgba() { return kRgba; }\n"
        "\n"
        "}  // namespace desktop_icons\n"
    )


def write(name, data, mode="wb"):
    with open(os.path.join(HERE, name), mode) as f:
        f.write(data)


def main():
    sizes = [16, 24, 32, 48, 64, 128, 256, 512]
    images = {size: render(size, samples=8 if size <= 32 else 4) for size in sizes}
    pngs = {size: png(size, images[size]) for size in sizes}
    names = {16: "16x16.png", 24: "24x24.png", 32: "32x32.png", 48: "48x48.png",
             64: "64x64.png", 128: "128x128.png", 256: "128x128@2x.png", 512: "icon.png"}
    for size, name in names.items():
        write(name, pngs[size])
    write("icon.ico", ico([(size, pngs[size]) for size in (16, 24, 32, 48, 64, 128, 256)]))
    write("window_icon.cpp", window_icon_source(images[32]), mode="w")


if __name__ == "__main__":
    main()
