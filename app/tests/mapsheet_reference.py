#!/usr/bin/env python3
"""The map property sheet's arithmetic worked out independently, one table for
mapsheet_test to check the program against:

  ramp N fr fg fb lr lg lb : r g b ...   the preview colours of a colour ramp over N
                                          ranges (equal steps per channel, the step
                                          truncated towards zero; ends kept)
  count N text                            the range-count text (the number alone)
  pervalue offered v1,v2,...              whether one range per value is offered: the
                                          value count, less the ordered pairs of equal
                                          values when there are more than 16, below 16
  font points dpi pixels back             a font height through points-to-pixels and
                                          back, rounded as the platform's MulDiv does
  interval hex minutes                    an interval text (hex bytes, Windows-1252)
                                          read as degrees and minutes
  format minutes hex                      the interval text written for minutes
"""

import random
import sys


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def ramp(n, first, last):
    colours = [first] + [None] * (n - 2) + [last] if n >= 2 else [last]
    if n >= 3:
        steps = [trunc_div(last[c] - first[c], n - 1) for c in range(3)]
        for k in range(1, n - 1):
            colours[k] = tuple(first[c] + k * steps[c] for c in range(3))
    return colours


def muldiv(a, b, c):
    """a * b / c rounded half away from zero."""
    num = a * b
    q, r = divmod(abs(num), abs(c))
    if 2 * r >= abs(c):
        q += 1
    return q if (num >= 0) == (c > 0) else -q


def offered(values):
    k = len(values)
    figure = k
    if k > 16:
        pairs = sum(1 for i in range(k) for j in range(k) if i != j and values[i] == values[j])
        figure = k - pairs
    return 1 if figure < 16 else 0


def interval_minutes(text):
    """Leading decimal degrees; after a degree sign, whole minutes."""
    i = 0
    s = text
    j = i
    if j < len(s) and s[j] in "+-":
        j += 1
    while j < len(s) and (s[j].isdigit() or s[j] == "."):
        j += 1
    degrees = float(s[i:j])
    total = degrees * 60.0
    if j < len(s) and s[j] == "\xb0":
        k = j + 1
        m = k
        while m < len(s) and s[m].isdigit():
            m += 1
        extra = int(s[k:m]) if m > k else 0
        total += -extra if degrees < 0 else extra
    return int(total)


def format_minutes(m):
    text = "%d" % abs(int(m / 60))
    rest = abs(m) % 60 if m >= 0 else abs(m) - (abs(m) // 60) * 60
    if rest:
        text += "\xb0%d'" % rest
    return text


def main(out_path):
    rng = random.Random(20240611)
    lines = []
    cases = [(5, (255, 0, 0), (0, 0, 255))]
    for n in (1, 2, 3, 4, 7, 8, 16):
        cases.append((n, tuple(rng.randrange(256) for _ in range(3)), tuple(rng.randrange(256) for _ in range(3))))
    for n, first, last in cases:
        colours = ramp(n, first, last)
        lines.append("ramp %d %d %d %d %d %d %d : %s" % (
            (n,) + first + last + (" ".join("%d %d %d" % c for c in colours),)))
    for n in range(0, 17):
        lines.append("count %d %d" % (n, n))
    lists = [[], ["a"], ["1", "2", "3"], [str(i) for i in range(16)], [str(i) for i in range(17)],
             [str(i // 2) for i in range(34)],
             [str(i) for i in range(18)] + ["0"], [str(i) for i in range(17)] + ["0", "1"]]
    for _ in range(12):
        size = rng.randrange(10, 40)
        alphabet = rng.randrange(2, 120)
        lists.append([str(rng.randrange(alphabet)) for _ in range(size)])
    for values in lists:
        lines.append("pervalue %d %s" % (offered(values), ",".join(values) if values else "-"))
    for points, dpi in ((12, 96), (10, 96), (9, 120), (11, 72), (7, 144)):
        pixels = -muldiv(points, dpi, 72)
        back = -muldiv(-pixels, 72, dpi)
        lines.append("font %d %d %d %d" % (-points, dpi, pixels, back))
    for text in ("2.5", "0.3", "2\xb030'", "10", "1\xb05'", "45"):
        lines.append("interval %s %d" % (text.encode("cp1252").hex(), interval_minutes(text)))
    for m in (150, 120, 18, 600, 65, 1):
        lines.append("format %d %s" % (m, format_minutes(m).encode("cp1252").hex()))
    with open(out_path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    # Figures worked out by hand, checked here as well.
    assert ramp(5, (255, 0, 0), (0, 0, 255))[1:4] == [(192, 0, 63), (129, 0, 126), (66, 0, 189)]
    assert muldiv(12, 96, 72) == 16 and interval_minutes("2\xb030'") == 150 and interval_minutes("0.3") == 18


if __name__ == "__main__":
    import os
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    main(sys.argv[1])
