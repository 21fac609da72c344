"""Recomputes advances.txt (written by textadvance_test) from a plain transcription of
the advance, justification and tab rules, over the same cell widths."""
import sys

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 30:
        print(message)


def rnd(v):
    """Half away from zero, then truncated."""
    return int(v + 0.5) if v > 0 else int(v - 0.5)


def div(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Format:
    def __init__(self, v):
        self.align, self.cs, self.bs, self.ws, self.maxcs, self.minws, self.maxws = v


japanese = False


def wide(cells, i):
    """Double-byte codes are wide in Japanese mode (no Shift-JIS face in these cases)."""
    return japanese and cells[i][0] > 255


def space(cells, i):
    return cells[max(0, min(i, len(cells) - 1))][3]


def advance(f, cells, i, last_tab, word_extra, letter_extra):
    code, width, kern, sp = cells[i]
    adv = width
    wi = wide(cells, i)
    if code >= 32 and i != len(cells) - 1:
        nxt = cells[i + 1][0]
        wn = wide(cells, i + 1)
        word = letter = False
        if wi and wn:
            word = letter = True
        elif wi != wn:
            adv += rnd(f.bs / 1000000 * space(cells, i if wi else i + 1))
        elif code <= 32 and nxt > 32:
            word = True
        elif code > 32 and nxt > 32:
            letter = True
        if word:
            ws = f.ws
            if f.align in (4, 5):
                ws = min(f.ws, f.minws)
            adv += rnd((ws / 1000000 - 1) * sp)
        if letter:
            adv += rnd(f.cs / 1000000 * sp)
    if kern:
        adv += rnd(kern * abs(sp) * 0.05)
    if last_tab < i:
        adv += word_extra if code <= 32 or wi else letter_extra
    return adv


def justify(f, cells, start, ink_last, slack):
    last_tab = start - 1
    for i in range(ink_last, start - 1, -1):
        if cells[i][0] in (9, 13):
            last_tab = i
            break
    last = ink_last - 1 if ink_last >= 0 and wide(cells, ink_last) else ink_last
    letters = spaces = total = 0
    for i in range(last_tab + 1, last + 1):
        if cells[i][0] > 32 and not wide(cells, i):
            letters += 1
        else:
            spaces += 1
            total += space(cells, i)
    gaps = letters - 1
    if spaces == 0:
        return last_tab, 0, div(slack, gaps) if gaps > 0 else 0
    avg = div(total, spaces)
    max_word = rnd((max(f.maxws, f.ws) - min(f.minws, f.ws)) * 0.000001 * avg)
    max_letter = rnd(max(f.maxcs, f.cs) * 0.000001 * avg)
    word = div(slack, spaces)
    if word <= max_word:
        return last_tab, word, 0
    letter = div(slack - spaces * max_word, gaps) if gaps > 0 else 0
    letter = min(letter, max_letter)
    word = div(slack - max(gaps, 0) * letter, spaces)
    return last_tab, word, letter


def tab_widths(f, cells, line_x, as_spaces, separator, stops):
    cells = [list(c) for c in cells]
    none = (0x7FFFFFFF, 0, 0)

    def pos(i):
        return line_x + sum(advance(f, cells, k, *none) for k in range(0, min(i, len(cells))))

    widths = []
    for t in range(len(cells)):
        if cells[t][0] != 9:
            continue
        seg_end = t + 1
        while seg_end < len(cells) and cells[seg_end][0] != 9:
            seg_end += 1
        e = seg_end
        while e > t + 1 and cells[e - 1][0] <= 32:
            e -= 1
        pe, pa, p = pos(e), pos(t + 1), pos(t)
        w = pe - pa
        stop, kind = p, 0
        for k, position in stops:
            if position > p:
                stop, kind = position, k
                break
        if as_spaces:
            width = space(cells, t)
        elif kind in (1, 2, 3):
            target = pe
            if kind == 2:
                target = pe - (w >> 1)
            if kind == 3:
                for k in range(t + 1, seg_end):
                    if cells[k][0] == separator:
                        target = pos(k)
                        break
            width = stop - target if stop >= target else 0
        else:
            width = stop - pa if pa < stop else 0
        cells[t][1] = width
        widths.append(width)
    return widths


def main(path):
    global japanese
    f = cells = None
    counts = {"advance": 0, "justify": 0, "tabs": 0}
    with open(path) as fh:
        for line in fh:
            fields = line.split()
            kind = fields[0]
            if kind == "japanese":
                japanese = fields[1] == "1"
            elif kind == "boundary":
                f.bs = int(fields[1])
            elif kind == "format":
                f = Format([int(v) for v in fields[1:]])
            elif kind == "cells":
                cells = [tuple(int(v) for v in c.split(":")) for c in fields[1:]]
            elif kind == "advance":
                i, last_tab, word, letter, got = (int(v) for v in fields[1:])
                want = advance(f, cells, i, last_tab, word, letter)
                if got != want:
                    fail(f"advance {i} of {cells}: {got}, model {want}")
            elif kind == "justify":
                start, ink, slack, *got = (int(v) for v in fields[1:])
                want = list(justify(f, cells, start, ink, slack))
                if got != want:
                    fail(f"justify {start}..{ink} slack {slack}: {got}, model {want}")
            elif kind == "tabs":
                arrow = fields.index("->")
                line_x, as_spaces, separator, n = (int(v) for v in fields[1:5])
                stops = [tuple(int(v) for v in s.split(":")) for s in fields[5:5 + n]]
                got = [int(v) for v in fields[arrow + 1:]]
                want = tab_widths(f, cells, line_x, as_spaces, separator, stops)
                if got != want:
                    fail(f"tabs of {cells}: {got}, model {want}")
            counts[kind] = counts.get(kind, 0) + 1
    if counts["advance"] < 50 or counts["justify"] < 10 or counts["tabs"] < 5:
        fail(f"too few cases: {counts}")
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print(f"advances, justification and tabs agree with the model: {counts}")


if __name__ == "__main__":
    main(sys.argv[1])
