#!/usr/bin/env python3
"""Reference for the map view's coordinate readout: for each value in degrees, the
whole seconds of |value x 3600| (truncated) as degrees, minutes and seconds, and the
hemisphere the readout names. viewcmds_test formats the same values and compares.

Usage: viewcoords_reference.py OUTPUT_FILE

Each line: value (repr, read back as the same double), kind (lat or lon), the
text: degrees, the degree sign (written in Latin-1, as the program's code page has it),
minutes'seconds", and the hemisphere letter N, S, E, W or - for none."""
import sys

VALUES = [-0.5, 0.0, 12.0858, 180.0, -180.0, 90.0, -90.0, 0.0002, -0.0002, 45.99999, 1e-9, 179.99999999]


def reference(value, latitude):
    s = int(abs(value * 3600.0))
    text = "%d\xb0%02d'%02d\"" % (s // 3600, s % 3600 // 60, s % 60)
    if value == 0.0:
        hemi = "-"
    elif latitude:
        hemi = "N" if value > 0 else "S"
    else:
        hemi = "E" if value > 0 else "W"
    return text, hemi


def main():
    with open(sys.argv[1], "w", newline="\n", encoding="latin-1") as out:
        for value in VALUES:
            for latitude in (False, True):
                text, hemi = reference(value, latitude)
                out.write("%r %s %s %s\n" % (value, "lat" if latitude else "lon", text, hemi))


if __name__ == "__main__":
    main()
