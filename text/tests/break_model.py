"""Breaks the paragraphs of breaks.txt / breaks_ja.txt (written by textbreak_test) again
from a plain transcription of the line-breaking rules, over the cell widths and advances
the engine measured, and compares every line: result, last index, width, ink width,
hyphen, offset and whether the line was justified."""
import sys

NO_JUSTIFY = 0x7FFFFFFF
failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 30:
        print(message)


def hyphen_point(word, limit):
    """The test double: a point after every third character."""
    h = limit // 3 * 3
    return h if h >= 3 else -1


class Para:
    def __init__(self, head, sets, cells):
        v = head.split()
        self.name = v[1] + "/" + v[2]
        (self.flags, self.align, *rest) = [int(x) for x in v[3:]]
        self.indents = rest[0:4]
        (self.h_on, self.h_caps, self.h_minword, self.h_before, self.h_after, self.h_zone) = rest[4:10]
        self.min_forced, self.on_path, self.japanese, self.jflags = rest[10:14]
        self.sets = sets
        self.code, self.cell, self.hyph, self.adv, self.wide = [], [], [], [], []
        for c in cells:
            a = [int(x) for x in c.split(":")]
            self.code.append(a[0])
            self.cell.append(a[1])
            self.hyph.append(a[2])
            self.adv.append(a[3])
            self.wide.append(bool(a[4]))
        self.n = len(self.code)
        assert 9 not in self.code, "tab widths are not modelled"

    def free(self):
        return bool(self.flags & 1)

    def bounded(self):
        return not (self.flags & 1) or bool(self.flags & 2)

    def in_set(self, k, code):
        return bool(self.jflags & (2 << k)) and code in self.sets[k]

    def measure_fit(self, start, available):
        s = before = own = 0
        i = start
        while i < self.n:
            code = self.code[i]
            if code == 13 and i > start and not self.on_path:
                break
            mine = 0 if (code < 32 and code != 9) else self.cell[i]
            hangs = self.japanese and self.in_set(2, code)
            if self.bounded() and (code > 32 or code == 9) and not hangs and s + mine > available:
                break
            before, own = s, mine
            s += self.adv[i]
            i += 1
        return i, (before + own if i > start else 0)

    def far_east(self, start, b):
        if not (self.jflags & 2) and not (self.jflags & 4):
            return b
        while b >= start:
            if b < self.n - 1 and self.in_set(0, self.code[b + 1]):
                b -= 1
                continue
            if b >= self.n:
                return b
            if self.in_set(1, self.code[b]):
                b -= 1
                continue
            return b
        return start - 1

    def hyphenate(self, start, w, last, available, width):
        i = w
        while self.code[i] <= 32 and i < last:
            i += 1
        p = sum(self.adv[start:i])
        if p >= available - self.h_zone:
            return -1
        first = self.code[i]
        if not self.h_caps and first < 128 and chr(first).isalpha() and chr(first).upper() == chr(first):
            return -1
        word = []
        k = i
        while k < self.n and self.code[k] > 32:
            word.append(self.code[k])
            k += 1
        if len(word) > 80:  # does not fit the word buffer with its closing 0
            return -1
        if len(word) < max(self.h_minword, self.h_before + self.h_after):
            return -1
        j = last - i + 1
        room = available - width
        while j > 4:
            if self.hyph[i + j - 1] <= room:
                break
            room += self.cell[i + j - 1]
            j -= 1
        limit = min(len(word) - self.h_after, j)
        if max(self.h_before, 0) > limit:
            return -1
        h = hyphen_point(word, limit)
        if h >= 0 and h >= self.h_before and i + h - 1 >= start:
            return i + h - 1
        return -1

    def break_line(self, start, width, indents):
        """(result, last, width, ink, hyphenated, x, justified)"""
        free = self.free()
        available = width
        if available <= 0:
            if not free:
                return (0,)
            available = 0
        x = 0
        if self.n == 0:
            return (1, -1, 0, 0, 0, 0, False)
        if indents:
            if start == 0:
                x = self.indents[2]
            else:
                x = self.indents[3]
            available -= x
            available -= self.indents[1]
        if available <= 0:
            if not free:
                return (0,)
            available = 0
        fit, mwidth = self.measure_fit(start, available)
        if fit == start:
            return (0,)
        if fit >= self.n:
            return self.finish(start, self.n - 1, 0, available, x)
        last = fit - 1
        if free:
            return self.finish(start, last, 0, available, x)
        if self.code[last] <= 32 or (last + 1 < self.n and self.code[last + 1] == 13):
            return self.finish(start, last, 0, available, x)
        w = last
        while w > start:
            c = self.code[w]
            if c == 45 or c <= 32 or self.wide[w]:
                break
            w -= 1
        if self.h_on and self.code[w] != 45 and not self.wide[w]:
            h = self.hyphenate(start, w, last, available, mwidth)
            if h >= start:
                return self.finish(start, h, 1, available, x)
        if w == start:
            if last - start + 1 < self.min_forced:
                return (0,)
            return self.finish(start, last, 0, available, x)
        if self.wide[w]:
            b = self.far_east(start, w)
            # no progress: keep the cut after the last fitting character
            return self.finish(start, b if b >= start else last, 0, available, x)
        return self.finish(start, w, 0, available, x)

    def finish(self, start, last, hyphenated, available, x):
        ink_last = last
        while ink_last > start and self.code[ink_last] <= 32:
            ink_last -= 1
        ink = sum(self.adv[start:ink_last]) + self.cell[ink_last]
        width = sum(self.adv[start:last]) + self.cell[last]
        if hyphenated:
            ink += self.hyph[min(max(ink_last, 0), self.n - 1)]
        unbounded = self.free() and not (self.flags & 2)
        if unbounded and self.align not in (4, 5):
            slack = -ink
        else:
            slack = max(available - ink, 0)
        justified = False
        if self.align == 2:
            x += slack >> 1
        elif self.align == 3:
            x += slack
        elif self.align in (4, 5):
            justified = self.free() or last < self.n - 1 or self.align == 5
        return (1, last, width, ink, hyphenated, x, justified)


def check(path):
    lines = open(path).read().splitlines()
    k = 0
    para = None
    count = 0
    seen_hyphen = False
    seen_fallback = False
    while k < len(lines):
        line = lines[k]
        if line.startswith("para"):
            sets = [set(int(x) for x in lines[k + j].split()[1:]) for j in (1, 2, 3)]
            para = Para(line, sets, lines[k + 4].split()[1:])
            k += 5
            continue
        v = [int(x) for x in line.split()[1:]]
        indents, v = v[0], v[1:]
        start, width, r = v[0], v[1], v[2]
        got = (r,) if r == 0 else (r, v[3], v[4], v[5], v[6], v[7], v[8] != NO_JUSTIFY)
        want = para.break_line(start, width, indents)
        count += 1
        if got != want:
            fail("%s start %d width %d: engine %s, model %s" % (para.name, start, width, got, want))
        if r and v[6]:
            seen_hyphen = True
        k += 1
    return count, seen_hyphen


def main():
    total = 0
    hyphens = False
    for path in sys.argv[1:]:
        n, h = check(path)
        total += n
        hyphens = hyphens or h
    if total == 0:
        fail("no lines read")
    if not hyphens:
        fail("no line was hyphenated")
    print("%d lines compared, %d differences" % (total, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
