"""Reads the settings files that prefs_test leaves behind with Python's own ini
reader and checks the sections, keys and text forms the preferences write."""
import configparser
import os
import sys

INT_KEYS = ["DecimalPlaces", "UseSampleData", "LegendRange", "ZoomIn", "ZoomOut", "DistanceUnit", "Dimension"]
LEGEND_DEFAULTS = ["255 000 000", "000 255 000", "000 000 255", "255 255 000", "255 000 255", "000 255 255",
                   "000 128 128", "128 000 128", "128 128 000", "128 000 000", "000 000 128", "000 128 000",
                   "198 198 198", "128 128 128", "000 000 000", "255 255 255"]
BACKGROUND_KEYS = ["Title", "Legend", "Map", "MapObject", "HighLight"]
BACKGROUND_DEFAULTS = ["000 000 128", "255 255 255", "255 255 255", "170 255 170", "000 040 000"]

EXPECTED = {
    "defaults.ini": {
        "General": dict(zip(INT_KEYS, ["0", "1", "6", "125", "80", "0", "1"])),
        "Default Legend Colors": {"Color%02d" % (i + 1): t for i, t in enumerate(LEGEND_DEFAULTS)},
        "Default Background Colors": dict(zip(BACKGROUND_KEYS, BACKGROUND_DEFAULTS)),
    },
    "saved.ini": {
        "General": dict(zip(INT_KEYS, ["2", "0", "16", "150", "50", "3", "0"])),
        "Default Legend Colors": dict(
            {"Color%02d" % (i + 1): t for i, t in enumerate(LEGEND_DEFAULTS)}, Color01="5 0 200", Color16="10 20 30"),
        "Default Background Colors": dict(zip(BACKGROUND_KEYS,
                                              ["255 0 0", "0 0 0", "1 1 1", "100 200 250", "0 99 0"])),
    },
}


def colour(text):
    parts = text.split(" ")
    assert len(parts) == 3 and all(p.isdigit() for p in parts), "not three decimals: %r" % text
    return tuple(int(p) & 0xFF for p in parts)


def check(path, expected):
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str  # keys keep their case
    with open(path, encoding="latin-1") as f:
        ini.read_file(f)
    errors = []
    if sorted(ini.sections()) != sorted(expected):
        errors.append("sections %s, expected %s" % (ini.sections(), sorted(expected)))
    for section, keys in expected.items():
        if not ini.has_section(section):
            continue
        got = dict(ini.items(section))
        if sorted(got) != sorted(keys):
            errors.append("[%s] keys %s, expected %s" % (section, sorted(got), sorted(keys)))
        for key, value in keys.items():
            if got.get(key) != value:
                errors.append("[%s] %s = %r, expected %r" % (section, key, got.get(key), value))
            elif section != "General":
                colour(value)
            else:
                int(value)
    return errors


def main():
    folder = sys.argv[1]
    failures = 0
    for name, expected in EXPECTED.items():
        errors = check(os.path.join(folder, name), expected)
        for e in errors:
            print("%s: %s" % (name, e))
        failures += len(errors)
        print("%s: %s" % (name, "ok" if not errors else "%d errors" % len(errors)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
