#!/usr/bin/env python3
"""Draws the plug-in's images: jog arrows, status dots, charging bolt, slider handle.

Plain Python, no extra packages. Run it from anywhere; it rewrites the PNGs
beside itself, byte for byte the same each time:

    python3 plugin/resources/draw_images.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, for smooth edges


# ---- shapes: each is a test (x, y) -> bool in image coordinates, y down

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def arc_band(cx, cy, r_in, r_out, start_deg, sweep_deg):
    """A band of a circle from start_deg over sweep_deg, angles counter-clockwise on screen."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not r_in * r_in <= d2 <= r_out * r_out:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx))
        if sweep_deg >= 0:
            return (a - start_deg) % 360 <= sweep_deg
        return (start_deg - a) % 360 <= -sweep_deg
    return inside


def point_on(cx, cy, r, deg):
    return cx + r * math.cos(math.radians(deg)), cy - r * math.sin(math.radians(deg))


# ---- rendering

def render(size, layers):
    """layers: (shape, (r, g, b, a)) painted in order over transparency."""
    n = SAMPLES
    pixels = bytearray()
    for py in range(size):
        pixels.append(0)  # PNG filter type of the row: none
        for px in range(size):
            r = g = b = a = 0.0
            for shape, (cr, cg, cb, ca) in layers:
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if shape(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if not hits:
                    continue
                top = ca / 255.0 * hits / (n * n)
                out = top + a * (1 - top)
                if out > 0:
                    r = (cr * top + r * a * (1 - top)) / out
                    g = (cg * top + g * a * (1 - top)) / out
                    b = (cb * top + b * a * (1 - top)) / out
                a = out
            pixels.extend((round(r), round(g), round(b), round(a * 255)))
    return bytes(pixels)


def write_png(path, size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def save(name, size, layers):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_png(path, size, render(size, layers))
    print(path)


# ---- the images

INK = (38, 84, 124, 255)
PAPER = (236, 241, 246, 255)
EDGE = (143, 163, 184, 255)
PRESSED_PAPER = (47, 111, 176, 255)
PRESSED_EDGE = (29, 78, 130, 255)
WHITE = (255, 255, 255, 255)

JOG = 80
# The form places the jog buttons 55 px apart in 80 px boxes that overlap, so
# each image is a disc in the middle of a clear square: neighbours never touch.
DISC = 27


def jog_base(pressed):
    c = JOG / 2
    return [
        (circle(c, c, DISC), PRESSED_EDGE if pressed else EDGE),
        (circle(c, c, DISC - 2), PRESSED_PAPER if pressed else PAPER),
    ]


def straight_arrow(up):
    c = JOG / 2
    tip, base, tail = (c - 18, c - 2, c + 17) if up else (c + 18, c + 2, c - 17)
    head = polygon([(c, tip), (c - 13, base), (c + 13, base)])
    shaft = polygon([(c - 5, base), (c + 5, base), (c + 5, tail), (c - 5, tail)])
    return [head, shaft]


def turn_arrow(anti_clockwise):
    """Three quarters of a ring with a head at its leading end."""
    c, r_mid, half = JOG / 2, 13, 3.5
    start, sweep = (-45, 270) if anti_clockwise else (225, -270)
    band = arc_band(c, c, r_mid - half, r_mid + half, start, sweep)
    end = start + sweep
    # The head straddles the ring at its end and points along the turn.
    ox, oy = point_on(c, c, r_mid - 9, end)
    ix, iy = point_on(c, c, r_mid + 9, end)
    step = 40 if anti_clockwise else -40
    tx, ty = point_on(c, c, r_mid, end + step)
    head = polygon([(ox, oy), (ix, iy), (tx, ty)])
    return [band, head]


def jog(name, arrow):
    for pressed in (False, True):
        colour = WHITE if pressed else INK
        layers = jog_base(pressed) + [(shape, colour) for shape in arrow]
        save(f"pose/{name}_{'pressed' if pressed else 'normal'}.png", JOG, layers)


def dot(name, fill, rim):
    save(name, 32, [(circle(16, 16, 14), rim), (circle(16, 16, 11.5), fill),
                    (circle(12.5, 12, 4), (255, 255, 255, 90))])


def main():
    jog("x_plus", straight_arrow(up=True))
    jog("x_minus", straight_arrow(up=False))
    jog("rz_plus", turn_arrow(anti_clockwise=True))
    jog("rz_minus", turn_arrow(anti_clockwise=False))

    dot("red.png", (217, 48, 37, 255), (150, 30, 24, 255))
    dot("blue.png", (26, 115, 232, 255), (18, 82, 166, 255))

    bolt = polygon([(18, 2), (7, 18), (15, 18), (12, 30), (25, 12), (17, 12), (21, 2)])
    save("charge.png", 32, [(bolt, (240, 170, 0, 255))])

    save("slider_handle.png", 56, [(circle(28, 28, 26), (120, 120, 120, 255)),
                                   (circle(28, 28, 23.5), (250, 250, 250, 255)),
                                   (circle(28, 28, 8), (47, 111, 176, 255))])


if __name__ == "__main__":
    main()
