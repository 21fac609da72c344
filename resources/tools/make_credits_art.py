#!/usr/bin/env python3
"""Writes the credits screen's pictures, cursors and sound: the balloon by day
(three frames side by side), by night (six frames: three with the burner lit,
three without), the bouncing sign with a globe, three falling pictures (a star, a kite, a
leaf), the hand cursor and the gripping hand, and a short firework pop.

The pictures and the sound are made by this project (its own work, under the
project's licence)."""

import math
import os
import random
import struct

from make_view_cursors import write_cursor

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")


def write_bmp24(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b), y from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - width * 3))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0)
    with open(os.path.join(ART, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(bits), 0, 0, 54) + info + bits)


BALLOON_W, BALLOON_H = 64, 96


def balloon(ground, frame, lit):
    stripes = [(220, 40, 40), (250, 200, 40), (40, 90, 200)]

    def pixel(x, y):
        cx, cy, r = 31.5, 30, 28
        dx, dy = x - cx, y - cy
        if dx * dx + dy * dy <= r * r or (y > cy and abs(dx) <= r * (1 - (y - cy) / 42.0) and y < 66):
            return stripes[(int((dx + r) / 8) + frame) % 3]
        if 68 <= y <= 70 and abs(dx) <= 10:
            return (90, 60, 30)
        if 70 < y < 76 and abs(dx) in (9, 10):
            return (60, 40, 20)
        if 76 <= y <= 90 and abs(dx) <= 10:
            return (140, 90, 40) if (x + y) % 4 else (110, 70, 30)
        if lit and 60 <= y < 68 and abs(dx) <= 2 + (frame % 2):
            return (255, 220, 0) if (x + y + frame) & 1 else (255, 60, 0)
        return ground
    return pixel


def frames(count, ground, lit_of):
    def pixel(x, y):
        f = x // BALLOON_W
        return balloon(ground, f % 3, lit_of(f))(x % BALLOON_W, y)
    return pixel


def globe(x, y):
    """A sign of 240 x 150: a globe above the marquee strip (58 pixels down, 15 in)."""
    if 15 <= x < 225 and 56 <= y < 86:
        return (0, 0, 0)
    cx, cy, r = 119.5, 28, 26
    dx, dy = x - cx, y - cy
    if dx * dx + dy * dy <= r * r:
        land = math.sin(dx / 5.0) + math.cos(dy / 4.0) > 0.7
        return (40, 160, 60) if land else (30, 70, 200)
    if x < 3 or y < 3 or x > 236 or y > 146:
        return (250, 200, 40)
    return (20, 30, 90 + y // 2)


def star(x, y):
    a = math.atan2(y - 15.5, x - 15.5)
    d = math.hypot(x - 15.5, y - 15.5)
    return (250, 220, 0) if d < 7 + 7 * abs(math.cos(2.5 * a)) else (0, 255, 255)


def kite(x, y):
    if abs(x - 15.5) / 11 + abs(y - 13) / 13 <= 1:
        return (200, 30, 160) if x < 16 else (250, 120, 0)
    if x == 15 and y > 24:
        return (0, 0, 0)
    return (0, 255, 255)


def leaf(x, y):
    if (x - 15.5) ** 2 / 50 + (y - 15.5) ** 2 / 180 <= 1:
        return (60, 140, 30) if x != 15 else (30, 80, 10)
    return (0, 255, 255)


def hand(x, y, grip):
    palm = 10 <= x <= 21 and 14 <= y <= 26
    fingers = any(abs(x - fx) <= 1 and (10 if grip else 3) <= y <= 14 for fx in (11, 14, 17, 20))
    thumb = 6 <= x <= 10 and 16 <= y <= 19 and not grip
    inside = palm or fingers or thumb
    return inside and not (11 <= x <= 20 and 15 <= y <= 25)


def wave(name):
    rate, n = 11025, 2200
    rnd = random.Random(5)
    samples = bytes(max(0, min(255, int(128 + 110 * math.exp(-i / 300.0) * (rnd.random() * 2 - 1)))) for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    with open(os.path.join(ART, name), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main():
    os.makedirs(ART, exist_ok=True)
    write_bmp24("credits_day.bmp", BALLOON_W * 3, BALLOON_H, frames(3, (0, 255, 255), lambda f: True))
    write_bmp24("credits_night.bmp", BALLOON_W * 6, BALLOON_H, frames(6, (0, 0, 0), lambda f: f < 3))
    write_bmp24("credits_globe.bmp", 240, 150, globe)
    write_bmp24("credits_star.bmp", 32, 32, star)
    write_bmp24("credits_kite.bmp", 32, 32, kite)
    write_bmp24("credits_leaf.bmp", 32, 32, leaf)
    write_cursor("credits_hand.cur", lambda x, y: hand(x, y, False), (15, 8))
    write_cursor("credits_grip.cur", lambda x, y: hand(x, y, True), (15, 12))
    wave("credits_pop.wav")


if __name__ == "__main__":
    main()
