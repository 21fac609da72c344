#!/usr/bin/env python3
"""Hyphenation cases for proofmgr_test, answered by pyphen on the pattern file that
the proofing data are made from.

    hyphen_ref.py LEXICON PATTERNS OUTFILE

LEXICON is the proofing lexicon (two header lines, then one word a line); PATTERNS
the source pattern file, whose LEFTHYPHENMIN / RIGHTHYPHENMIN pyphen is given.
Writes "word<TAB>limit<TAB>answer" lines. The answer follows the manager's reading
of the library's 32-bit mask: bit (31 - j mod 32) marks a point after j + 1
characters; the last marked point not after the limit is the answer, -1 when there is
none or a marked point stands directly before a "-".
"""
import sys

import pyphen

LIMITS = (1, 3, 5, 8, 40)


def minimum_lengths(path):
    left, right = 2, 2
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("utf-8", "replace").strip()
            if line.startswith("LEFTHYPHENMIN"):
                left = int(line.split()[1])
            elif line.startswith("RIGHTHYPHENMIN"):
                right = int(line.split()[1])
    return left, right


def answer(positions, word, limit):
    mask = 0
    for p in positions:
        mask |= 0x80000000 >> ((p - 1) % 32)
    result = -1
    for j in range(len(word)):
        if not mask & (0x80000000 >> (j % 32)):
            continue
        if j + 1 < len(word) and word[j + 1] == "-":
            return -1
        if j + 1 <= limit:
            result = j + 1
    return result


def main(lexicon, patterns, out):
    left, right = minimum_lengths(patterns)
    hyphenator = pyphen.Pyphen(filename=patterns, left=left, right=right)
    with open(lexicon, encoding="ascii") as f:
        words = [w.strip() for w in f.read().splitlines()[2:] if w.strip()]
    letters = [w for w in words if w.isalpha() and len(w) >= 4]
    chosen = words[::20]
    # Long words reuse the mask bits: position j tests the bit of j - 32.
    long_words = []
    for i in range(0, len(letters) - 10, 197):
        w, k = "", i
        while len(w) <= 32 + i % 20:
            w += letters[k].lower()
            k += 1
        long_words.append(w)
        if len(long_words) >= 300:
            break
    # Compounds with a hyphen, among them some with a point just before it.
    compounds, before_hyphen = [], 0
    for i in range(0, len(letters) - 1, 37):
        w = letters[i].lower() + "-" + letters[i + 1].lower()
        positions = hyphenator.positions(w)
        if any(w[p] == "-" for p in positions if p < len(w)):
            before_hyphen += 1
        compounds.append(w)
        if len(compounds) >= 600:
            break
    if before_hyphen < 5 or len(long_words) < 100:
        print("too few telling cases: %d before a hyphen, %d long words" % (before_hyphen, len(long_words)))
        return 1
    lines = []
    for w in chosen + long_words + compounds:
        positions = hyphenator.positions(w)
        for limit in LIMITS:
            lines.append("%s\t%d\t%d" % (w, limit, answer(positions, w, limit)))
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%d cases, %d words, %d long, %d compounds (%d with a point before the hyphen)"
          % (len(lines), len(chosen), len(long_words), len(compounds), before_hyphen))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
