"""The texts the resource scripts show the user, read from the scripts themselves.

One spelling throughout: the British forms the program uses ("colour", "grey",
"customise"), so that no screen mixes two. And each combo-box item of a dialog's
initial data (a DLGINIT entry: control, 0x0403, length, "text\\0") carries the length of
its text with the closing zero, or the box shows the item cut short or runs into the
next one.

    python3 rc_texts.py <folder of the .rc files>
"""
import pathlib
import re
import sys

# American forms and the British form the program writes instead.
AMERICAN = {
    re.compile(r"\b[Cc]olor(s|ed|ing|ful)?\b"): "colour",
    re.compile(r"\b[Gg]ray(s|ed|scale)?\b"): "grey",
    re.compile(r"\b[Cc]ustomiz(e|es|ed|ing|ation)\b"): "customise",
    re.compile(r"\b[Cc]enter(s|ed|ing)?\b"): "centre",
}
QUOTED = re.compile(r'"((?:[^"]|"")*)"')
DLGINIT_ITEM = re.compile(r'^\s*\w+,\s*0x0403,\s*(\d+)L,\s*"((?:[^"\\]|\\.)*)"')


def rc_text_length(text):
    """The bytes a quoted resource text stands for: an escape is one byte."""
    return len(re.sub(r"\\(x[0-9A-Fa-f]{2}|[0-7]{1,3}|.)", "_", text))


def check_text(path, lines):
    faults = []
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith(("#include", "//", "/*", "*")):
            continue
        for text in QUOTED.findall(line):
            for pattern, british in AMERICAN.items():
                found = pattern.search(text)
                if found:
                    faults.append(f"{path}:{number}: \"{text}\" spells \"{found.group(0)}\"; the program writes \"{british}\"")
        item = DLGINIT_ITEM.match(line)
        if item:
            stated, text = int(item.group(1)), item.group(2)
            if stated != rc_text_length(text):
                faults.append(f"{path}:{number}: \"{text}\" is {rc_text_length(text)} bytes, the entry says {stated}")
    return faults


def self_check():
    lines = [
        '    IDC_X, 0x0403, 12L, "Window color\\0",',   # both faults
        '    IDC_X, 0x0403, 14L, "Window colour\\0",',  # right
        '    14357 "Grayscale"',
        '    PUSHBUTTON "&Customize...", 1, 0, 0, 1, 1',
        '    IDS_CMS_SECTION "ColorManagement"',        # a settings-file name, not a word
        '#include "colour.h"',
    ]
    faults = check_text("case", lines)
    assert len(faults) == 4, faults
    assert [f.split(":")[1] for f in faults] == ["1", "1", "3", "4"], faults


def main():
    self_check()
    folder = pathlib.Path(sys.argv[1])
    scripts = sorted(folder.glob("*.rc"))
    if not scripts:
        print(f"no resource scripts in {folder}")
        return 1
    faults = []
    for path in scripts:
        faults += check_text(path.name, path.read_text(encoding="latin-1").splitlines())
    for fault in faults:
        print(fault)
    print(f"{len(scripts)} scripts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
