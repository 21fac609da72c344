"""Reads back the texture files that txrlib_test's library edits leave in <work>/out with
configparser: sorted renumbering, quoting, the last-used names, the library removed with
its last texture, and the styles library's own section exactly as it was."""
import configparser
import sys
from pathlib import Path


def read(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False, comment_prefixes=(";",))
    parser.optionxform = str
    parser.read_string(path.read_text(encoding="latin-1"))
    return parser


def name(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
        return value[1:-1]
    return value


def numbered(section, letter):
    names = []
    while f"{letter}{len(names)}" in section and section[f"{letter}{len(names)}"].strip():
        names.append(name(section[f"{letter}{len(names)}"]))
    return names


def check(out):
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    styles, library, original = (read(out / f) for f in ("tessivan.txr", "library.txr", "original.txr"))
    header = styles["Header"]
    expect(numbered(header, "L") == ["Mine", "Styles"], f"libraries renumbered sorted: {numbered(header, 'L')}")
    expect("L2" not in header, "the last library key is gone")
    expect(name(header.get("LastUsedName", "x")) == "", f"last used library emptied: {header.get('LastUsedName')!r}")
    expect(dict(styles["Styles"]) == dict(original["Styles"]), "nothing written into the styles library")
    for section in original.sections():
        if section.startswith("."):
            expect(dict(styles[section]) == dict(original[section]), f"style {section} unchanged")

    expect(set(library.sections()) == {"Mine", "Mine.Alpha", "Mine.Beta"}, f"sections: {library.sections()}")
    mine = library["Mine"]
    expect(numbered(mine, "T") == ["Alpha", "Beta"], f"textures: {numbered(mine, 'T')}")
    expect("T2" not in mine, "the deleted texture's key is gone")
    expect(all(mine[k].strip().startswith('"') for k in ("T0", "T1")), "texture names in double quotes")
    expect(name(mine["LastUsedName"]) == "Beta", f"last used texture: {mine['LastUsedName']!r}")
    beta = library["Mine.Beta"]
    expect(beta["S"].strip() == "'logged'", f"style in single quotes: {beta['S']!r}")
    values = [[int(v) for v in beta[f"P{i}"].split(",")] for i in range(4)]
    expect(values == [[777, 0], [10, 20, 30, 0], [7, 0], [1, 2, 3, 4, 1]], f"replaced values: {values}")
    expect("P4" not in beta, "only the style's parameters")
    if failures:
        print("\n".join(failures))
        return 1
    print("texture files read back")
    return 0


if __name__ == "__main__":
    sys.exit(check(Path(sys.argv[1])))
