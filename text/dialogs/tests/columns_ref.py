#!/usr/bin/env python3
"""Reference port of the text column rules, written from their description.

Writes seeded random edit sequences and the layouts they must end in, one case per
block, for columnsdlg_test to replay:

    case <n> keep <0|1>
    start <count> <equal> <w0> <g0> ... (internal units, 8 pairs)
    op N <count> | op W <index> <inches> | op G <index> <inches> | op Q <0|1>
    expect <count> <equal> <w0> <g0> ... (inches, 8 pairs)
    end

Every keep-total case is also checked here: its total must stay within 0.001 inch.
Usage: columns_ref.py OUTPUT_FILE
"""
import random
import sys

PER_INCH = 254000.0
STEP = 0.001
FREE = 1000.0
MAX_GUTTER = 200.0
TINY = 1e-9


class Layout:
    def __init__(self, count, equal, width, gutter):
        self.count, self.equal = count, equal
        self.width, self.gutter = list(width), list(gutter)

    def total(self):
        n = self.count
        return sum(self.width[i] + (self.gutter[i] if i < n - 1 else 0) for i in range(n))


def from_record(count, equal, pairs):
    w, g = [0.0] * 8, [0.0] * 8
    if count < 1:
        w[0] = 63500 / PER_INCH
        return Layout(1, 1 if equal else 0, w, g)
    count = min(count, 8)
    for i in range(count):
        w[i] = pairs[i][0] / PER_INCH
        if i < count - 1:
            g[i] = pairs[i][1] / PER_INCH
    return Layout(count, 1 if equal else 0, w, g)


def make_equal(l, total):
    n = l.count
    gutter = l.gutter[0] if n > 1 else 0.0
    if n > 1 and gutter > total / (n - 1):
        gutter, width = total / (n - 1), 0.0
    else:
        width = (total - (n - 1) * gutter) / n
    for i in range(n):
        l.width[i] = width
        l.gutter[i] = gutter if i < n - 1 else 0.0


def add_column(l):
    n, total = l.count, l.total()
    if n == 1:
        gutter = min(0.5, l.width[0])
        l.gutter[0] = gutter
        l.width[0] = l.width[1] = (total - gutter) / 2
        l.gutter[1] = 0.0
        l.count = 2
        return
    grown = total + l.width[n - 1] + l.gutter[n - 2]
    scale = total / grown if grown > 0 else 1.0
    for i in range(n):
        l.width[i] *= scale
        l.gutter[i] *= scale
    l.width[n] = l.width[n - 1]
    l.gutter[n - 1] = l.gutter[n - 2]
    l.gutter[n] = 0.0
    l.count = n + 1


def remove_column(l):
    n, total = l.count, l.total()
    if n == 2:
        l.width[0] = total
        l.gutter[0] = l.width[1] = 0.0
        l.count = 1
        return
    shrunk = total - l.width[n - 1] - l.gutter[n - 2]
    l.width[n - 1] = l.gutter[n - 2] = 0.0
    l.count = n - 1
    if shrunk <= 0:
        return
    scale = total / shrunk
    for i in range(n - 1):
        l.width[i] *= scale
        l.gutter[i] *= scale


def set_count(l, count):
    count = max(1, min(count, 8))
    total = l.total()
    gutter = l.gutter[0] if l.count > 1 else 0.5
    while l.count < count:
        add_column(l)
    while l.count > count:
        remove_column(l)
    if l.equal:
        l.gutter[0] = gutter
        make_equal(l, total)


def take_in_steps(refs, need):
    """refs: list of (array, index); takes 0.001 at a time, none below zero."""
    took = True
    while need > TINY and took:
        took = False
        for arr, i in refs:
            if need <= TINY:
                break
            t = min(STEP, need, arr[i])
            if t <= TINY:
                continue
            arr[i] -= t
            need -= t
            took = True
    return need


def edit(l, is_gutter, index, value, keep):
    n = l.count
    if index < 0 or index >= n:
        return
    if is_gutter:
        if index >= n - 1:
            return
        value = max(0.0, min(value, MAX_GUTTER))
    else:
        value = max(0.0, value)
    total = l.total()
    if l.equal:
        width, gutter = l.width[0], (l.gutter[0] if n > 1 else 0.0)
        if is_gutter:
            gutter = value
        else:
            width = value
        if keep:
            if is_gutter:
                if n > 1 and gutter > total / (n - 1):
                    gutter, width = total / (n - 1), 0.0
                else:
                    width = (total - (n - 1) * gutter) / n
            elif n > 1:
                width = min(width, total / n)
                gutter = (total - n * width) / (n - 1)
            else:
                gutter = 0.0
        else:
            width = min(width, FREE / n)
            if n > 1 and n * width + (n - 1) * gutter > FREE:
                gutter = (FREE - n * width) / (n - 1)
        for i in range(n):
            l.width[i] = width
            l.gutter[i] = gutter if i < n - 1 else 0.0
        return
    arr = l.gutter if is_gutter else l.width
    if not keep:
        others = total - arr[index]
        arr[index] = max(0.0, min(value, FREE - others))
        return
    d = value - arr[index]
    if abs(d) <= TINY:
        return
    if d < 0:
        if not is_gutter and n == 1:
            return
        if not is_gutter and index == n - 1:
            refs = [(l.gutter, i) for i in range(n - 1)]
        else:
            refs = [(l.width, i) for i in range(index + 1, n)]
        arr[index] = value
        for a, i in refs:
            a[i] += -d / len(refs)
    else:
        need = d
        if is_gutter:
            ranges = [[(l.width, i) for i in range(index + 1, n)],
                      [(l.width, i) for i in range(0, index + 1)],
                      [(l.gutter, i) for i in range(0, index)],
                      [(l.gutter, i) for i in range(index + 1, n - 1)]]
        else:
            ranges = [[(l.width, i) for i in range(index + 1, n)],
                      [(l.gutter, i) for i in range(0, n - 1)],
                      [(l.width, i) for i in range(0, index)]]
        for refs in ranges:
            need = take_in_steps(refs, need)
        arr[index] += d - need
    if n > 1:
        l.gutter[0] += total - l.total()


def main():
    out = open(sys.argv[1], "w")
    rng = random.Random(20261213)
    for case in range(60):
        keep = 1 if case % 3 else 0
        count = rng.randint(0, 8)
        equal = 1 if case % 5 == 0 else 0
        pairs = [(rng.randint(0, 4) * 63500 + rng.randint(0, 2540), rng.randint(0, 2) * 25400) for _ in range(8)]
        l = from_record(count, equal, pairs)
        out.write("case %d keep %d\n" % (case, keep))
        out.write("start %d %d %s\n" % (count, equal, " ".join("%d %d" % p for p in pairs)))
        opening = l.total()
        for _ in range(rng.randint(1, 12)):
            kind = rng.choice("NWWGGQ" if case % 7 == 0 else "NWWWGGG")
            if kind == "N":
                c = rng.randint(1, 8)
                out.write("op N %d\n" % c)
                set_count(l, c)
            elif kind == "Q":
                q = rng.randint(0, 1)
                out.write("op Q %d\n" % q)
                l.equal = q
                if q:
                    make_equal(l, opening if keep else l.total())
            else:
                idx = rng.randint(0, 7)
                v = round(rng.uniform(0, 3), 3)
                out.write("op %s %d %.3f\n" % (kind, idx, v))
                edit(l, kind == "G", idx, v, keep)
            # A lone equal column's width is the total itself: the one edit that moves it.
            lone = kind == "W" and l.count == 1 and l.equal
            if keep and kind != "Q" and not lone:
                assert abs(l.total() - opening) <= STEP, (case, l.total(), opening)
            if (kind == "Q" or lone) and keep:
                opening = l.total()
        out.write("expect %d %d %s\n" % (l.count, l.equal,
                                         " ".join("%.9f %.9f" % (l.width[i], l.gutter[i]) for i in range(8))))
        out.write("end\n")
    out.close()


if __name__ == "__main__":
    main()
