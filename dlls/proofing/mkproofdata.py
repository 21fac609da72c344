#!/usr/bin/env python3
"""Makes the proofing library's data files from a word list and a Liang pattern file.

    mkproofdata.py WORDS PATTERNS OUTDIR [CODE DIALECT-BITS LEXICON HYPHENATION]

WORDS is a word list, one word a line (UTF-8); PATTERNS a hyphenation dictionary in
the common text form (charset line, optional LEFTHYPHENMIN / RIGHTHYPHENMIN lines,
then one pattern a line). The library works on 8-bit ASCII text, so words and
patterns with other characters are left out. Writes

    LEXICON      "NORVA-LEXICON 1", "LANGUAGE <code> <bits>", the words
    HYPHENATION  "NORVA-HYPHENATION 1", "LANGUAGE <code>", "LEFTMIN <n>",
                 "RIGHTMIN <n>", the patterns (a later pattern of the same letters
                 replaces an earlier one, as in the source file; patterns without
                 a non-zero value are left out)

with CRLF line ends. Defaults: language 16, dialect bits 0x80, "pamer16.dat",
"hyphus16.dat".
"""
import os
import re
import sys

PATTERN_CHARS = re.compile(r"^[a-z0-9.']+$")


def ascii_words(path):
    seen = set()
    words = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.strip()
            if w and w.isascii() and w.isprintable() and " " not in w and w not in seen:
                seen.add(w)
                words.append(w)
    return words


def read_patterns(path):
    left, right = 2, 2
    patterns = {}
    with open(path, "rb") as f:
        charset = f.readline().strip().decode("ascii")
        for raw in f:
            line = raw.decode(charset).strip()
            if not line or line.startswith(("%", "#")):
                continue
            if line.startswith("LEFTHYPHENMIN"):
                left = int(line.split()[1])
                continue
            if line.startswith("RIGHTHYPHENMIN"):
                right = int(line.split()[1])
                continue
            if line.startswith(("COMPOUND", "NEXTLEVEL")) or "/" in line:
                continue
            if not PATTERN_CHARS.match(line):
                continue
            letters = re.sub(r"[0-9]", "", line)
            if not letters or not re.search(r"[1-9]", line):  # all-zero patterns change nothing
                continue
            patterns.pop(letters, None)
            patterns[letters] = line
    return left, right, list(patterns.values())


def write_lines(path, lines):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\r\n") as f:
        for line in lines:
            f.write(line + "\n")
    os.replace(tmp, path)


def main(argv):
    if len(argv) not in (4, 8):
        print(__doc__, file=sys.stderr)
        return 2
    words_path, patterns_path, out = argv[1:4]
    code, bits, lexicon, hyphenation = 16, 0x80, "pamer16.dat", "hyphus16.dat"
    if len(argv) == 8:
        code, bits, lexicon, hyphenation = int(argv[4]), int(argv[5], 0), argv[6], argv[7]
    os.makedirs(out, exist_ok=True)
    words = ascii_words(words_path)
    write_lines(os.path.join(out, lexicon), ["NORVA-LEXICON 1", "LANGUAGE %d %d" % (code, bits)] + words)
    left, right, patterns = read_patterns(patterns_path)
    write_lines(os.path.join(out, hyphenation),
                ["NORVA-HYPHENATION 1", "LANGUAGE %d" % code, "LEFTMIN %d" % left, "RIGHTMIN %d" % right]
                + patterns)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
